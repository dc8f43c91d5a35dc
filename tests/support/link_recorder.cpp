#include "link_recorder.h"

#include <QDesktopServices>
#include <utility>

namespace varnholt::test {

LinkRecorder::LinkRecorder(const QStringList& schemes) : _schemes(schemes)
{
    for (const QString& scheme : _schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

LinkRecorder::~LinkRecorder()
{
    for (const QString& scheme : _schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

QStringList LinkRecorder::take()
{
    QStringList links;
    for (const QUrl& url : std::exchange(opened, {}))
        links.append(url.toString(QUrl::FullyEncoded));
    return links;
}

void LinkRecorder::open(const QUrl& url)
{
    opened.append(url);
}

} // namespace varnholt::test
