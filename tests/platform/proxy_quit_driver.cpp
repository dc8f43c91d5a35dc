// A stand-in for the program's start and end around the proxy cache, for tests and benchmarks that
// need a whole process: it installs the cache as main does, asks it for the real-time stream's
// proxy from the GUI thread (which starts the system lookup and does not wait for it), then quits
// when its standard input closes and ends as main does.
#include "platform/system_proxy_cache.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>
#include <unistd.h>

namespace {

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxyFactory::setApplicationProxyFactory(new varnholt::SystemProxyCache);
    QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("wss://stream.example/"))));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buf[64];
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    return varnholt::SystemProxyCache::leave_process(run(argc, argv));
}
