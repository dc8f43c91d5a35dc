#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace varnholt::test {

// Stands in for the desktop's browser and default applications while it lives: every URL of the
// given schemes that the program asks the desktop to open is recorded instead.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    explicit LinkRecorder(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                        QStringLiteral("file")})
        : _schemes(schemes)
    {
        for (const QString& scheme : _schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~LinkRecorder() override
    {
        for (const QString& scheme : _schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url)
    {
        opened.append(url);
    }

private:
    QStringList _schemes;
};

} // namespace varnholt::test
