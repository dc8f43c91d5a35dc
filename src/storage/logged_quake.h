#pragma once

#include "storage/quake_log_rows.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace varnholt {

/**
 * One quake of the log as the exports and the history chart read it: the log's texts turned back
 * into values. A value the record lacks, or one that does not read as what its column holds, is
 * absent; a position is both coordinates on the globe or none.
 */
struct LoggedQuake
{
    // The log's identifier with its agency prefix ("usgs:us7000m"); empty when the record has none.
    QString event_id;
    // Origin time, whole seconds since 1970 in UTC.
    std::optional<qint64> time_s;
    std::optional<double> mag;
    // The log keeps no magnitude type, so a logged quake has none; the formats write one when given.
    QString mag_type;
    QString place;
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> depth_km;
    QString url;
    // The source tag after the note's last "|" ("GeoNet+USGS"), or the whole note without one.
    QString source;

    // "USGS", "EMSC" or "GeoNet", by the identifier's prefix; empty for any other.
    QString agency() const;
    // The agency's own identifier: `event_id` after its prefix.
    QString agency_event_id() const;
};

LoggedQuake logged_quake(const QuakeLogRows& rows, qsizetype row);

// A time as the log writes it, "2024-05-01 12:00:00 UTC", in seconds since 1970; nothing for any
// other text (the log's "-" for an event without a time).
std::optional<qint64> logged_utc_seconds(QByteArrayView text);

// A finite number, blanks around it allowed; nothing for an empty text or anything else.
std::optional<double> logged_number(QByteArrayView text);

} // namespace varnholt
