#pragma once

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
                                                        QStringLiteral("file")});
    ~LinkRecorder() override;

    // The links opened since the last call, fully encoded.
    QStringList take();

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    QStringList _schemes;
};

} // namespace varnholt::test
