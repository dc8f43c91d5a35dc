// How soon a polled quake is seen when the agency states its copies' freshness: a loopback HTTPS
// USGS that changes its feed every 60 s (a new M 6.5 each time) and serves it with
// `Cache-Control: public, max-age=60`, a running `Age`, `Date` and `Last-Modified`, while EMSC and
// GeoNet answer an empty list and state nothing. Two runs at once, each a process of its own with
// its own servers: today's fixed interval (the freshness headers are dropped before the monitor
// sees them, so every agency is asked every 30 s) and the agency on its copies' beat. Each prints
// the time from a change of the feed to the monitor's decision to alert its quake (median, 95th
// percentile), requests per hour by agency, threads created per hour (every pthread_create of the
// process, counted from the end of the first cycles) and the client's CPU per hour, the servers'
// threads left out. Each run has six clients started 5 s apart, so that the fixed interval meets
// the changes at every phase; the figures are per client.
//
//   bench_copy_expiry [MINUTES]   the length of each run, 30 by default; both runs go side by side,
//                                 so the whole bench takes that long. Not run by CI.
#include "catalogue/agency.h"
#include "catalogue/service_hosts.h"
#include "fake_http_client.h"
#include "monitoring/monitor.h"
#include "platform/qt_http_client.h"
#include "tls_loopback_server.h"
#include "usgs_features.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace varnholt;

namespace {

std::atomic<int> threads_created{0};

} // namespace

// Every thread of the process starts here, Qt's included.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlvsym(RTLD_NEXT, "pthread_create", "GLIBC_2.34"));
    ++threads_created;
    return real(thread, attr, start, arg);
}

namespace {

constexpr qint64 PERIOD_MS = 60'000;
constexpr int INTERVAL_MS = POLL_DEFAULT_SEC * 1000;
constexpr int CLIENTS = 6;

QByteArray http_date(qint64 ms)
{
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

// CPU seconds a thread of this process has used.
double thread_cpu_seconds(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (tid == 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime, the 14th and 15th fields of the whole line.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A USGS whose feed changes every `PERIOD_MS` from `start_ms`: version k lists the quakes q1 … qk
// (the last five), each made when its version was.
struct ChangingFeed
{
    qint64 start_ms = 0;
    std::atomic<int> requests{0};
    std::atomic<pid_t> thread{0};

    qint64 made_ms(qint64 version) const
    {
        return start_ms + version * PERIOD_MS;
    }
    QByteArray answer(const QByteArray& request)
    {
        ++requests;
        thread = gettid();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 version = (now - start_ms) / PERIOD_MS;
        const QByteArray modified = http_date(made_ms(version));
        const QByteArray headers = "Cache-Control: public, max-age=60\r\nAge: " +
                                   QByteArray::number((now - made_ms(version)) / 1000) +
                                   "\r\nDate: " + http_date(now) + "\r\nLast-Modified: " + modified +
                                   "\r\nConnection: keep-alive\r\n";
        if (request.contains("If-Modified-Since: " + modified + "\r\n"))
            return "HTTP/1.1 304 Not Modified\r\n" + headers + "\r\n";
        QList<QByteArray> features;
        for (qint64 k = std::max<qint64>(1, version - 4); k <= version; ++k)
            features.prepend(test::usgs_feature("q" + QByteArray::number(k), 6.5, made_ms(k)));
        const QByteArray body = "{\"type\":\"FeatureCollection\",\"features\":[" + features.join(',') + "]}";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body;
    }
};

// Sends every agency's request to its loopback server; today's run drops the freshness headers.
class LocalAgencies : public HttpClient
{
public:
    LocalAgencies(quint16 usgs_port, quint16 others_port, bool freshness)
        : _usgs_port(usgs_port), _others_port(others_port), _freshness(freshness)
    {
    }
    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        return get_with_headers(url, timeout_ms, {}, stop);
    }
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                  const StopCheck& stop) override
    {
        const QUrl parsed = QUrl::fromEncoded(url);
        const quint16 port = parsed.host() == QLatin1String(USGS_HOST) ? _usgs_port : _others_port;
        const QByteArray local =
            "https://127.0.0.1:" + QByteArray::number(port) + url.mid(url.indexOf('/', 8));
        HttpResponse response = _real.get_with_headers(local, timeout_ms, headers, stop);
        if (!_freshness) {
            response.headers.removeIf([](const auto& header) {
                for (const char* name : {"Cache-Control", "Age", "Expires"}) {
                    if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                        return true;
                }
                return false;
            });
        }
        return response;
    }
    QUrl connection_url(const QUrl&) const override
    {
        return {};
    }

private:
    QtHttpClient _real;
    quint16 _usgs_port;
    quint16 _others_port;
    bool _freshness;
};

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return qQNaN();
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const auto low = qsizetype(rank);
    const qsizetype high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

// One run, in this process: prints one line of figures.
int run(bool beat, double minutes)
{
    const test::LoopbackCertificate cert;
    if (!cert.ok()) {
        std::fprintf(stderr, "openssl could not make a certificate\n");
        return 1;
    }
    ChangingFeed feed;
    feed.start_ms = QDateTime::currentMSecsSinceEpoch();
    test::TlsLoopbackServer usgs(cert, [&feed](const QByteArray& request) { return feed.answer(request); });
    std::atomic<int> emsc_requests{0};
    std::atomic<int> geonet_requests{0};
    std::atomic<pid_t> others_thread{0};
    test::TlsLoopbackServer others(cert, [&](const QByteArray& request) -> QByteArray {
        others_thread = gettid();
        ++(request.contains("/fdsnws/") ? emsc_requests : geonet_requests);
        const QByteArray body = "{\"features\": []}";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
    });
    // Several clients started 30 s / CLIENTS apart, so that today's interval meets the changes at
    // every phase instead of at one that happened to be chosen; the figures are per client.
    struct Client
    {
        std::unique_ptr<LocalAgencies> http;
        std::unique_ptr<Monitor> monitor;
        // The main window's interval timer.
        std::unique_ptr<QTimer> interval;
    };
    std::vector<Client> clients(CLIENTS);
    QList<double> delays;
    // Measured from the end of the last client's first cycle, once everything has started.
    int started = 0;
    int threads_at_start = 0;
    double cpu_at_start = 0;
    double servers_at_start = 0;
    int requests_at_start[3] = {};
    QElapsedTimer clock;
    for (int i = 0; i < CLIENTS; ++i) {
        Client& client = clients[std::size_t(i)];
        client.http = std::make_unique<LocalAgencies>(usgs.port(), others.port(), beat);
        client.monitor = std::make_unique<Monitor>(*client.http);
        Monitor& monitor = *client.monitor;
        monitor.set_realtime_stream(false);
        monitor.set_tsunami_messages(false);
        monitor.set_poll_interval_ms(INTERVAL_MS);
        client.interval = std::make_unique<QTimer>();
        client.interval->setTimerType(Qt::PreciseTimer);
        QObject::connect(client.interval.get(), &QTimer::timeout, &monitor, &Monitor::poll_on_interval);
        QObject::connect(&monitor, &Monitor::alerts_raised, [&](const QuakeAlertList& alerts) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (const QuakeAlert& alert : alerts) {
                const qint64 version = alert.event.id.mid(6).toLongLong();
                delays.append(double(now - feed.made_ms(version)) / 1000.0);
            }
        });
        QObject::connect(&monitor, &Monitor::cycle_finished, [&, first = true]() mutable {
            if (!std::exchange(first, false) || ++started < CLIENTS)
                return;
            clock.start();
            delays.clear();
            threads_at_start = threads_created.load();
            cpu_at_start = process_cpu_seconds();
            servers_at_start = thread_cpu_seconds(feed.thread) + thread_cpu_seconds(others_thread);
            requests_at_start[0] = feed.requests;
            requests_at_start[1] = emsc_requests;
            requests_at_start[2] = geonet_requests;
        });
        QTimer::singleShot(i * INTERVAL_MS / CLIENTS, &monitor, [&client] {
            client.interval->start(INTERVAL_MS);
            client.monitor->start();
        });
    }
    QTimer::singleShot(qint64(minutes * 60'000) + INTERVAL_MS, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    for (Client& client : clients) {
        client.interval->stop();
        client.monitor->stop();
    }

    const double hours = double(clock.elapsed()) / 3'600'000.0 * CLIENTS;
    const double client_cpu =
        (process_cpu_seconds() - cpu_at_start) -
        (thread_cpu_seconds(feed.thread) + thread_cpu_seconds(others_thread) - servers_at_start);
    std::printf(
        "%-24s %3lld alerts, delay from the change median %5.2f s, p95 %5.2f s, max %5.2f s; "
        "requests per hour "
        "USGS %4.0f, EMSC %4.0f, GeoNet %4.0f; threads created per hour %4.0f (%d in all "
        "since the start; before the worker pool, one per request: %.0f per hour); client CPU %.2f s per "
        "hour\n",
        beat ? "on the copies' beat:" : "fixed 30 s interval:", qlonglong(delays.size()),
        percentile(delays, 0.5), percentile(delays, 0.95),
        delays.isEmpty() ? qQNaN() : *std::max_element(delays.begin(), delays.end()),
        (feed.requests - requests_at_start[0]) / hours, (emsc_requests - requests_at_start[1]) / hours,
        (geonet_requests - requests_at_start[2]) / hours, (threads_created - threads_at_start) / hours,
        threads_created.load(),
        (feed.requests - requests_at_start[0] + emsc_requests - requests_at_start[1] + geonet_requests -
         requests_at_start[2]) /
            hours,
        client_cpu / hours);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--run"))
        return run(args[2] == QLatin1String("beat"), args.value(3, QStringLiteral("30")).toDouble());

    const QString minutes = args.value(1, QStringLiteral("30"));
    std::printf("%s minutes per run, both runs at once; USGS changes every %lld s with max-age=60, EMSC and "
                "GeoNet state nothing; interval %d s\n",
                qPrintable(minutes), PERIOD_MS / 1000, INTERVAL_MS / 1000);
    std::fflush(stdout);
    QList<QProcess*> runs;
    for (const char* mode : {"fixed", "beat"}) {
        auto* process = new QProcess(&app);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(), {"--run", mode, minutes});
        runs.append(process);
    }
    int failed = 0;
    for (QProcess* process : std::as_const(runs)) {
        process->waitForFinished(-1);
        std::fputs(process->readAllStandardOutput().constData(), stdout);
        failed += process->exitCode() != 0;
    }
    return failed;
}
