#pragma once

#include "storage/logged_quake.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace varnholt {

// The formats the history can be exported in besides the copy of the log itself.
enum class ExportFormat
{
    QuakeMl,  // QuakeML 1.2, Basic Event Description
    FdsnText, // the text format of the FDSN event service
    GeoJson,  // RFC 7946
    Kml,      // KML 2.2
};

/*
 * Each writer turns the quakes, in the order given, into the whole document as UTF-8 bytes. A
 * value a quake lacks is left out, or written empty or null, as its format has it; nothing is
 * made up.
 */

// A <q:quakeml> document of one event per quake: an origin when the time and the position are
// known (depth in metres), a magnitude when the magnitude is, the place as the region name.
// Every publicID is an "smi:local/varnholt/…" reference built from the log's identifier.
QByteArray quakeml_document(const std::vector<LoggedQuake>& quakes);

// The FDSN text header, then one line per quake with a time and a position (a line without them
// makes readers refuse the file). Fields cannot hold the "|" that parts them, nor a line break: in
// a text a "|" becomes "¦" and a line break a blank.
QByteArray fdsn_text_document(const std::vector<LoggedQuake>& quakes);

// A FeatureCollection of one Feature per quake: a [longitude, latitude] Point (null without a
// position) and the depth in kilometres among the properties, since the RFC's third coordinate is
// a height.
QByteArray geojson_document(const std::vector<LoggedQuake>& quakes);

// A KML document of one Placemark per quake: named by magnitude and place, its time stamp, the
// magnitude and depth as data, a point where the position is known, styled by magnitude band.
QByteArray kml_document(const std::vector<LoggedQuake>& quakes);

QByteArray export_document(ExportFormat format, const std::vector<LoggedQuake>& quakes);

// The FDSN text format's header line, without its line end.
inline const QString FDSN_TEXT_HEADER =
    QStringLiteral("#EventID | Time | Latitude | Longitude | Depth/km | Author | Catalog | Contributor | "
                   "ContributorID | MagType | Magnitude | MagAuthor | EventLocationName");

} // namespace varnholt
