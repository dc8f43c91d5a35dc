// Times reading a large station answer, and how long an interrupted waveform worker takes to end:
// with the fake client (plot request and station search in flight) and with the real client on a
// loopback server that never answers.
#include "fake_http_client.h"
#include "platform/qt_http_client.h"
#include "stations/station_finder.h"
#include "stations/waveform_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <cstdio>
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

QByteArray large_station_answer()
{
    QByteArray body = "#Network|Station|Location|Channel|Latitude|Longitude|Elevation|Depth\n";
    for (int i = 0; body.size() < 5 * 1024 * 1024; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray cha = i % 4 == 0 ? "BHN" : (i % 4 == 1 ? "BHZ" : "EHZ");
        body += "IU|S" + n + "|00|" + cha + "|" + QByteArray::number(i % 180 - 90) + ".25|" +
                QByteArray::number(i % 360 - 180) +
                ".5|1470.0|0.0|0.0|-90.0|STS-2|4.88E8|0.02|M/S|40.0|"
                "2013-01-01T00:00:00|2599-12-31T23:59:59\n";
    }
    return body;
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

    const QString text = QString::fromLatin1(large_station_answer());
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
