// From a warning served by a warning centre to its notification: a loopback HTTPS server stands in
// for tsunami.gov and serves NTWC's recorded feed and CAP document (an information statement for
// the listed Vanuatu quake), honouring If-Modified-Since. At a random moment of the poll period it
// starts serving the next message, a warning; the time until the monitor announces it is measured
// (feed poll, CAP fetch, reading, matching and the alert rules). The poll period is shortened so
// that many trials fit into a short run; the figure to compare with it is the latency beyond it.
//
//   bench_tsunami_latency [trials] [poll period in ms]
#include "catalogue/agency.h"
#include "fake_http_client.h"
#include "loopback_agencies.h"
#include "monitoring/monitor.h"
#include "platform/qt_http_client.h"
#include "sources/tsunami/tsunami_feeds.h"
#include "tls_loopback_server.h"
#include "vanuatu_quake.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace varnholt {

namespace {

const QByteArray INFORMATION_MODIFIED = "Mon, 23 Nov 2026 02:49:30 GMT";
// Each warning its own time, so that a validator of an earlier one never brings it back.
QByteArray warning_modified(int number)
{
    return "Mon, 23 Nov 2026 03:" + QByteArray::number(10 + number % 50) + ":30 GMT";
}

// The centre's server: the information statement, or from `serve_warning()` on the warning.
class CentreServer
{
public:
    explicit CentreServer(const test::LoopbackCertificate& cert)
        : _server(cert, [this](const QByteArray& request) { return _answer(request); })
    {
        _feed = test::read_test_data("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml");
        _cap = test::read_test_data("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml");
    }
    QByteArray base() const
    {
        return _server.base();
    }
    // When the warning's CAP document, the last of its requests, was last answered.
    std::atomic<Clock::rep> cap_answered{0};

    // The next message, a warning numbered `number`.
    void serve_warning(int number)
    {
        QMutexLocker lock(&_mutex);
        _number = number;
    }

private:
    QByteArray _answer(const QByteArray& request)
    {
        QMutexLocker lock(&_mutex);
        const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
        const QByteArray modified = _number ? warning_modified(_number) : INFORMATION_MODIFIED;
        const QByteArray number = QByteArray::number(_number ? _number : 1);
        QByteArray body;
        if (path.endsWith("PAAQAtom.xml")) {
            if (request.contains("If-Modified-Since: " + modified))
                return "HTTP/1.1 304 Not Modified\r\nLast-Modified: " + modified + "\r\n\r\n";
            body = _feed;
            if (_number) {
                body.replace("/toxos9/1/", "/toxos9/" + number + "/");
                body.replace("Information Statement Number 1", "Warning Number " + number);
                body.replace("<strong>Category:</strong> Information", "<strong>Category:</strong> Warning");
            }
        } else if (path.contains("/toxos9/" + number + "/") && path.endsWith("PAAQCAP.xml")) {
            body = _cap;
            if (_number) {
                cap_answered = Clock::now().time_since_epoch().count();
                body.replace("PAAQ-1-toxos9", "PAAQ-" + number + "-toxos9");
                body.replace("<event>Tsunami Information</event>", "<event>Tsunami Warning</event>");
            }
        } else {
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nLast-Modified: " + modified +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    QMutex _mutex;
    int _number = 0;
    QByteArray _feed;
    QByteArray _cap;
    test::TlsLoopbackServer _server;
};

// NTWC's host is the loopback server; PTWC's feed and the agencies answer nothing.
class LocalCentre : public HttpClient
{
public:
    explicit LocalCentre(QByteArray base) : _base(std::move(base))
    {
    }
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        return get_with_headers(url, timeout_ms, {}, stop);
    }
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                  const StopCheck& stop) override
    {
        if (url == PTWC_ATOM_URL || !url.startsWith("https://www.tsunami.gov/"))
            return HttpResponse{false, 0, {}, {}, QStringLiteral("not asked in this bench")};
        return _real.get_with_headers(_base + test::path_of(url), timeout_ms, headers, stop);
    }

private:
    QByteArray _base;
    QtHttpClient _real;
};

} // namespace

class BenchTsunamiLatency
{
public:
    static int run(int trials, int period_ms)
    {
        test::LoopbackCertificate cert;
        if (!cert.ok()) {
            std::printf("no openssl: nothing measured\n");
            return 1;
        }
        CentreServer server(cert);
        LocalCentre http(server.base());
        Monitor monitor(http);
        // The recorded messages' own day, so that none of them is too old to keep.
        monitor.set_clock([] { return *_parse_iso_to_dt(QStringLiteral("2026-11-23T03:00:00Z")); });
        monitor.take_answer(Agency::Usgs, {test::vanuatu_quake()},
                            AgencyOutcome{.ok = true, .error = {}, .at = 0, .cut_before = {}},
                            monitor.min_mag());
        monitor._tsunami_watch.set_poll_interval_ms(period_ms);

        QElapsedTimer served;
        std::vector<double> latencies;
        std::vector<double> handling;
        int number = 1;
        QObject::connect(&monitor, &Monitor::tsunami_alerted, &monitor, [&](const TsunamiAlert&) {
            latencies.push_back(double(served.nsecsElapsed()) / 1e6);
            handling.push_back(
                std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch() -
                                                          Clock::duration(server.cap_answered.load()))
                    .count());
            QCoreApplication::exit(0);
        });
        monitor._tsunami_watch.start();
        // The information statement is read first; it alerts nothing.
        QTimer::singleShot(period_ms / 2, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();

        QTimer serve;
        serve.setSingleShot(true);
        QObject::connect(&serve, &QTimer::timeout, [&] {
            server.serve_warning(++number);
            served.start();
        });
        // A trial that never alerts ends the run.
        QTimer give_up;
        give_up.setSingleShot(true);
        QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        for (int trial = 0; trial < trials; ++trial) {
            const int phase = int(QRandomGenerator::global()->bounded(period_ms));
            serve.start(phase);
            give_up.start(phase + 3 * period_ms + 15'000);
            const int ended = QCoreApplication::exec();
            give_up.stop();
            if (ended != 0) {
                std::printf("trial %d: no notification\n", trial + 1);
                return 1;
            }
            // The next warning must be an upgrade to alert again: each trial starts from a fresh
            // information statement, read once.
            server.serve_warning(0);
            monitor._tsunami = TsunamiMessages();
            monitor._tsunami_rules = TsunamiAlertRules();
            QTimer::singleShot(period_ms + 500, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        monitor._tsunami_watch.stop();

        std::sort(latencies.begin(), latencies.end());
        std::sort(handling.begin(), handling.end());
        const auto at = [](const std::vector<double>& v, double q) {
            return v[std::size_t(q * double(v.size() - 1))];
        };
        std::printf("poll period %d ms, %d trials: served warning to notification median %.0f ms, "
                    "95th %.0f ms, max %.0f ms (%.0f ms beyond one period)\n",
                    period_ms, trials, at(latencies, 0.5), at(latencies, 0.95), latencies.back(),
                    std::max(0.0, latencies.back() - period_ms));
        std::printf("CAP document answered to notification: median %.1f ms, max %.1f ms\n", at(handling, 0.5),
                    handling.back());
        return 0;
    }
};

} // namespace varnholt

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::atoi(argv[1]) : 20;
    const int period_ms = argc > 2 ? std::atoi(argv[2]) : 3'000;
    return varnholt::BenchTsunamiLatency::run(std::max(1, trials), std::max(1'000, period_ms));
}
