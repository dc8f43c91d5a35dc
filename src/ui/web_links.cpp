#include "ui/web_links.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnholt {

bool is_web_link(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool open_web_link(const QString& link)
{
    if (!is_web_link(link))
        return false;
    return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}

} // namespace varnholt
