// How long a process takes to end after it is told to quit, while its system proxy lookup waits for
// a PAC file that never arrives (a loopback server that takes the request and never answers), and,
// for comparison, with a proxy named directly, whose lookup is over at once. The process is
// proxy_quit_driver, which starts and ends as the program's main does. Prints each run and the
// median and largest time from the closing of its input to its end.
#include "loopback_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace varnholt;

namespace {

constexpr int RUNS = 5;

// Milliseconds from the closing of the driver's input to its end; -1 when it did not start its
// lookup or did not end within 30 s.
qint64 quit_time(const QString& config, const test::LoopbackServer* pac)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("http_proxy"), config);
    env.insert(QStringLiteral("https_proxy"), config);
    QProcess driver;
    driver.setProcessEnvironment(env);
    const int before = pac ? pac->connections() : 0;
    driver.start(QStringLiteral(VARNHOLT_PROXY_QUIT_DRIVER));
    bool ready = driver.waitForStarted();
    if (pac)
        ready = ready && QTest::qWaitFor([&] { return pac->connections() > before; }, 10000);
    else
        QTest::qWait(500);
    QElapsedTimer timer;
    timer.start();
    driver.closeWriteChannel();
    const bool ended = driver.waitForFinished(30000);
    const qint64 elapsed = timer.elapsed();
    if (!ended) {
        driver.kill();
        driver.waitForFinished();
    }
    return ready && ended && driver.exitCode() == 0 ? elapsed : -1;
}

void measure(const char* what, const QString& config, const test::LoopbackServer* pac)
{
    std::vector<qint64> times;
    std::printf("%s:", what);
    for (int run = 0; run < RUNS; ++run) {
        const qint64 ms = quit_time(config, pac);
        std::printf(" %lld", static_cast<long long>(ms));
        std::fflush(stdout);
        if (ms < 0) {
            std::printf("  (no lookup started or no end)\n");
            return;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf(" ms; median %lld ms, largest %lld ms\n", static_cast<long long>(times[times.size() / 2]),
                static_cast<long long>(times.back()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::LoopbackServer pac;
    pac.set_default(test::LoopbackServer::silent());
    measure("PAC file never arrives", QStringLiteral("pac+%1/proxy.pac").arg(QString::fromLatin1(pac.base())),
            &pac);
    measure("proxy named directly", QStringLiteral("http://127.0.0.1:3128"), nullptr);
    return 0;
}
