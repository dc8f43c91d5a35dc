#include "sources/tsunami/tsunami_link_path.h"

#include "sources/tsunami/tsunami_message.h"

#include <QRegularExpression>

namespace varnholt {

std::optional<TsunamiLinkPath> parse_tsunami_link_path(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    static const QRegularExpression PATH(
        QStringLiteral("^/events/(PAAQ|PHEB)/(\\d{4})/(\\d{2})/(\\d{2})/([A-Za-z0-9]{1,32})/(\\d{1,4})/"
                       "([A-Z0-9]{1,16})/([^/]+)$"));
    const QRegularExpressionMatch m = PATH.match(url.path(QUrl::FullyDecoded));
    if (!m.hasMatch())
        return std::nullopt;
    TsunamiLinkPath path;
    path.centre_code = m.captured(1);
    path.centre = tsunami_centre_of_code(path.centre_code);
    path.year = m.captured(2).toInt();
    path.month = m.captured(3).toInt();
    path.day = m.captured(4).toInt();
    path.event_code = m.captured(5);
    path.message_number = m.captured(6).toInt();
    path.product_code = m.captured(7);
    path.file = m.captured(8);
    if (path.month < 1 || path.month > 12 || path.day < 1 || path.day > 31 || path.message_number < 1)
        return std::nullopt;
    return path;
}

std::optional<QUrl> tsunami_cap_fetch_url(const QString& cap_link, const QUrl& feed_url)
{
    const QUrl url(cap_link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() ||
        url.host().isEmpty() || url.host().compare(feed_url.host(), Qt::CaseInsensitive) != 0 ||
        (url.port() != -1 && url.port() != 443) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (feed_url.scheme() != QLatin1String("https") || !parse_tsunami_link_path(cap_link))
        return std::nullopt;
    return url;
}

QString tsunami_web_link(const QString& link)
{
    const QString trimmed = link.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return trimmed;
}

} // namespace varnholt
