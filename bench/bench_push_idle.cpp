// Memory and CPU of an idle real-time connection over many pings. The ping interval is shortened
// so that a short run covers many hours of real pings (one every 30 s); the server on its own
// thread answers them as the EMSC server does. Prints resident memory after each block of pings and
// the client's CPU time per ping, with the figure for ten minutes at the real interval.
#include "process_memory.h"
#include "push_server.h"
#include "sources/emsc/emsc_push_stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace varnholt;

namespace {

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const test::ThreadedPushServer server;

    constexpr int PING_MS = 5;
    constexpr int BLOCKS = 8;
    constexpr int BLOCK_MS = 5000;
    PushStreamTiming timing;
    timing.ping_interval_ms = PING_MS;
    timing.pong_timeout_ms = 2000;
    EmscPushStream stream(server.url(), timing);
    int lost = 0;
    QObject::connect(&stream, &EmscPushStream::state_changed,
                     [&](StreamState s) { lost += s == StreamState::Reconnecting; });
    stream.start();
    while (stream.state() != StreamState::Live)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    std::printf("idle real-time connection, ping every %d ms (real: 30000 ms)\n", PING_MS);
    const double cpu_start = cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    long long first_rss = 0;
    for (int block = 1; block <= BLOCKS; ++block) {
        // Sleeps in the event loop until the block ends, so the thread's CPU time is the client's
        // alone (processEvents with a time limit would spin).
        QEventLoop idle;
        QTimer::singleShot(int(qint64(block) * BLOCK_MS - clock.elapsed()), &idle, &QEventLoop::quit);
        idle.exec();
        const long long rss = test::proc_status_bytes("VmRSS:");
        if (block == 1)
            first_rss = rss;
        const int pings = int(clock.elapsed() / PING_MS);
        std::printf(
            "after ~%6d pings (%5.1f h of real pings): RSS %6.2f MB (%+.0f kB since the first block)\n",
            pings, pings * 30.0 / 3600.0, rss / 1e6, (rss - first_rss) / 1e3);
    }
    const double cpu = cpu_seconds() - cpu_start;
    const double pings = double(clock.elapsed()) / PING_MS;
    std::printf("client thread CPU: %.1f us per ping; ten minutes at 30 s (20 pings): %.2f ms; "
                "connection lost %d times\n",
                cpu / pings * 1e6, cpu / pings * 20 * 1e3, lost);
    stream.stop();
    return 0;
}
