#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace varnholt {

// What the path of a centre's link says. The centres link every file of a message under
// /events/{PAAQ|PHEB}/{year}/{month}/{day}/{event code}/{message number}/{product code}/{file},
// e.g. /events/PAAQ/2026/11/23/toxos9/1/WEAK53/PAAQCAP.xml.
struct TsunamiLinkPath
{
    QString centre;      // "NTWC" or "PTWC"
    QString centre_code; // "PAAQ" or "PHEB"
    int year = 0;
    int month = 0;
    int day = 0;
    QString event_code;
    int message_number = 0;
    QString product_code;
    QString file;
};

// Reads the path of a link of any scheme and host; absent when it is not of that form.
std::optional<TsunamiLinkPath> parse_tsunami_link_path(const QString& link);

// The URL to fetch for an Atom entry's CAP link: only an https link to the host the feed came from,
// on the default port, without user information, whose path is a centre's message path. Absent
// otherwise.
std::optional<QUrl> tsunami_cap_fetch_url(const QString& cap_link, const QUrl& feed_url);

// A link from a centre's document as the program may open it: http or https with a host, else
// empty.
QString tsunami_web_link(const QString& link);

} // namespace varnholt
