// Times reading a large station answer and measures the memory a 20 MB answer takes, and how long
// an interrupted waveform worker takes to end: with the fake client (plot request and station
// search in flight) and with the real client on a loopback server that never answers.
#include "fake_http_client.h"
#include "platform/qt_http_client.h"
#include "process_memory.h"
#include "stations/station_finder.h"
#include "stations/waveform_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace varnholt;
using varnholt::test::FakeHttpClient;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double max_of(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

QByteArray large_station_answer(qsizetype size = 5 * 1024 * 1024)
{
    QByteArray body = "#Network|Station|Location|Channel|Latitude|Longitude|Elevation|Depth\n";
    body.reserve(size + 256);
    for (int i = 0; body.size() < size; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray cha = i % 4 == 0 ? "BHN" : (i % 4 == 1 ? "BHZ" : "EHZ");
        body += "IU|S" + n + "|00|" + cha + "|" + QByteArray::number(i % 180 - 90) + ".25|" +
                QByteArray::number(i % 360 - 180) +
                ".5|1470.0|0.0|0.0|-90.0|STS-2|4.88E8|0.02|M/S|40.0|"
                "2013-01-01T00:00:00|2599-12-31T23:59:59\n";
    }
    return body;
}

// Epochs of a few hundred channels, as a long-running network answers: many lines, few keys.
QByteArray epochs_station_answer(qsizetype size)
{
    QByteArray body = "#Network|Station|Location|Channel|Latitude|Longitude|Elevation|Depth\n";
    body.reserve(size + 256);
    for (int i = 0; body.size() < size; ++i) {
        const QByteArray n = QByteArray::number(i % 300);
        body += "IU|S" + n + "|00|BHZ|" + QByteArray::number(i % 180 - 90) + ".25|" +
                QByteArray::number(i % 360 - 180) +
                ".5|1470.0|0.0|0.0|-90.0|Streckeisen STS-2 Seismometer|4.88E8|0.02|M/S|40.0|"
                "2013-01-01T00:00:00|2014-12-31T23:59:59\n";
    }
    return body;
}

// Peak resident memory above the level before the answer existed, while a whole station search
// (every query answered with the same body) reads it, in MB; and the body's own size in MB.
void search_memory(const char* shape, QByteArray (*make)(qsizetype))
{
    constexpr qsizetype SIZE = 20 * 1024 * 1024;
    if (!test::reset_peak_rss()) {
        std::printf("peak memory: not measurable here\n");
        return;
    }
    const long long idle = test::proc_status_bytes("VmRSS:");
    qsizetype found = 0;
    double body_mb = 0;
    {
        FakeHttpClient fake;
        fake.set_prefix_answer(IRIS_STATION, FakeHttpClient::ok(make(SIZE), "text/plain"));
        body_mb = static_cast<double>(SIZE) / (1024 * 1024);
        found =
            find_nearby_stations(fake, FeedNumber{35.0, false}, FeedNumber{139.0, false}, 18.0, 20).size();
    }
    const double peak_mb = static_cast<double>(test::proc_status_bytes("VmHWM:") - idle) / (1024 * 1024);
    std::printf("station search over a %.0f MB answer (%s): peak %.1f MB above idle = %.2fx the answer "
                "(target <= 3x), %lld candidates\n",
                body_mb, shape, peak_mb, peak_mb / body_mb, static_cast<long long>(found));
}

QuakeEvent quake()
{
    QuakeEvent event;
    event.mag = 6.8;
    event.lat = FeedNumber{0.0, false};
    event.lon = FeedNumber{0.0, false};
    event.time_dt = UtcMicros{1714558830100000};
    return event;
}

// Milliseconds from the interruption request to the end of the worker's thread.
double interrupted_run_ms(HttpClient& http, const std::function<bool()>& in_flight)
{
    WaveformWorker worker(quake(), http);
    worker.start();
    while (!in_flight())
        QThread::msleep(1);
    QElapsedTimer clock;
    clock.start();
    worker.requestInterruption();
    worker.wait();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Sends every request to a loopback server that accepts connections but never answers.
class SilentLoopback : public HttpClient
{
public:
    explicit SilentLoopback(quint16 port) : _base("http://127.0.0.1:" + QByteArray::number(port) + "/slow")
    {
    }
    HttpResponse get(const QByteArray&, int timeout_ms, const StopCheck& stop) override
    {
        return _real.get(_base, timeout_ms, stop);
    }

private:
    QtHttpClient _real;
    QByteArray _base;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // Each memory figure in a child process of its own, so that memory the allocator keeps from one
    // measurement cannot hide the next one's.
    const auto measure_apart = [](const char* shape, QByteArray (*make)(qsizetype)) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            search_memory(shape, make);
            std::fflush(stdout);
            _exit(0);
        }
        waitpid(child, nullptr, 0);
    };
    measure_apart("every line its own channel", [](qsizetype size) { return large_station_answer(size); });
    measure_apart("300 channels, many epochs", epochs_station_answer);

    const QByteArray text = large_station_answer();
    std::vector<double> runs;
    qsizetype kept = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        kept = _parse_station_text(text, 35.0, 139.0).size();
        runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("_parse_station_text of %.1f MB (%lld channels kept): median %.1f ms, max %.1f ms\n",
                static_cast<double>(text.size()) / (1024 * 1024), static_cast<long long>(kept), median(runs),
                max_of(runs));

    FakeHttpClient fake;
    for (const bool plotting : {true, false}) {
        fake.clear();
        if (plotting)
            fake.set_prefix_answer(IRIS_STATION,
                                   FakeHttpClient::ok("IU|ANMO|00|BHZ|1.0|1.0|1740|0\n", "text/plain"));
        fake.set_default_answer(FakeHttpClient::hanging());
        runs.clear();
        for (int i = 0; i < 20; ++i)
            runs.push_back(interrupted_run_ms(fake, [&fake] { return fake.in_flight() > 0; }));
        std::printf("interrupted worker, fake %s in flight: median %.2f ms, max %.2f ms (target < 100 ms)\n",
                    plotting ? "plot request" : "station query", median(runs), max_of(runs));
    }

    // The server's socket is never read: connections wait in the kernel's backlog, requests unanswered.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    SilentLoopback silent(server.serverPort());
    runs.clear();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer since_start;
        since_start.start();
        // Long enough for the connection and the request to be under way.
        runs.push_back(interrupted_run_ms(silent, [&since_start] { return since_start.elapsed() > 200; }));
    }
    std::printf("interrupted worker, real client waiting on a silent server: median %.2f ms, max %.2f ms "
                "(target < 100 ms; without the abort it would wait out the 22 s time-out)\n",
                median(runs), max_of(runs));
    return 0;
}
