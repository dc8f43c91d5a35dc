#pragma once

#include "sources/tsunami/tsunami_message.h"

#include <QByteArray>
#include <QList>

namespace varnholt {

// A centre's Atom feed as read. `ok` only for a whole, well-formed document whose root is an Atom
// feed; then `messages` holds every entry that names a centre's message (a link with a message
// path, a category and an issue time) and `skipped` counts the entries that do not.
struct TsunamiAtomRead
{
    bool ok = false;
    QList<TsunamiMessage> messages;
    int skipped = 0;
};

// Reads a centre's Atom feed (PAAQAtom.xml, PHEBAtom.xml). Per entry: the title is the place,
// geo:lat/geo:long the epicentre, the XHTML summary's "Category:", "Bulletin Issue Time:" and
// "Preliminary Magnitude:" lines the category, issue time and magnitude ("updated" stands in for a
// missing issue time, "Lat/Lon:" for missing geo elements, the feed's title for a missing
// category), the link typed application/cap+xml the CAP document and the "alternate" link the
// bulletin. Centre, event code, message number and product code come from the links' path.
TsunamiAtomRead parse_tsunami_atom(const QByteArray& document);

// "2026.11.23 02:49:25 UTC" (the summary's issue time) as an instant; absent when not that form.
std::optional<UtcMicros> _parse_bulletin_issue_time(const QString& text);

} // namespace varnholt
