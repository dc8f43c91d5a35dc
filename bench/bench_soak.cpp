// A day in a minute: memory of the whole monitor over many poll cycles and alerts, time compressed.
// The real window runs against fake agencies whose answers hold about 200 events (200 from USGS,
// 100 of them also from EMSC): quiet cycles, then alerts through the whole sequence (log record,
// ding, popup with its waveform lookup answered by a fake plot, desktop notification on a private
// session bus, table and map refills), then quiet cycles again; a second run has the real-time
// stream push a message every cycle. Resident memory (VmRSS) and the heap in use (mallinfo2, with
// one malloc arena so that it covers every thread) are printed after a warm-up and at the end of
// each phase, with the growth per cycle and per alert.
//
// The agencies answer over HTTPS from a loopback server through the program's own HTTP client, so
// that the network stack is soaked too; with --in-process they answer inside the process instead.
//
//   bench_soak [DIVISOR] [--in-process] [--arenas]
//       runs 10,000 / DIVISOR cycles and 1,000 / DIVISOR alerts per phase (default 1; e.g. 20 for a
//       short run); --arenas leaves glibc an arena per thread, as the program had it before it kept
//       to one (mallinfo2 then counts the main arena only)
//   bench_soak DIVISOR --home
//       with a home 111 km from the new events, so that each cycle also asks around home (USGS's
//       feed of the last hour answers with a few small quakes there)
//   bench_soak DIVISOR --only polling|stream --leave
//       one of the two runs; --leave ends the process right after the alerts (or the pushes), with
//       everything still held, so that what heaptrack counts as leaked is what the program holds
//       then. Two such runs with different divisors, compared with `heaptrack_print -d`, leave
//       what stays per alert (or per pushed message).
#include "fake_notification_service.h"
#include "platform/heap_arenas.h"
#include "platform/qt_http_client.h"
#include "private_session_bus.h"
#include "process_memory.h"
#include "push_server.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/nearby_requests.h"
#include "sources/usgs/usgs_feed.h"
#include "stations/station_finder.h"
#include "stations/waveform_lookup.h"
#include "storage/app_settings.h"
#include "temp_app_folder.h"
#include "tls_loopback_server.h"
#include "ui/quake_app.h"
#include "usgs_features.h"
#include "waveform_answers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <malloc.h>

using namespace varnholt;

namespace {

constexpr qint64 MINUTE_MS = 60'000;

struct Memory
{
    long long rss = 0;
    long long heap = 0;
};

Memory memory_now()
{
    const struct mallinfo2 info = mallinfo2();
    return {test::proc_status_bytes("VmRSS:"), static_cast<long long>(info.uordblks + info.hblkhd)};
}

// The offscreen platform's complaints (no raise, no tray) would bury the figures; they are
// counted instead.
int qt_messages = 0;

void count_message(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++qt_messages;
}

double mb(long long bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// Runs the event loop (deferred deletions included, as in the program) until `done` holds.
void run_until(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    // Again after a quit meant for the program's own loop.
    while (!done())
        loop.exec();
}

// The agencies' answers by URL prefix, as the fake agencies serve them. Nothing is recorded per
// request: the bench must not grow on its own.
class Answers
{
public:
    void set(const QByteArray& prefix, const QByteArray& body, const QByteArray& type = "application/json")
    {
        QMutexLocker lock(&_mutex);
        for (auto& [p, answer] : _answers) {
            if (p == prefix) {
                answer = {type, body};
                return;
            }
        }
        _answers.append({prefix, {type, body}});
    }
    // Content type and body; an empty type where nothing answers the URL.
    std::pair<QByteArray, QByteArray> find(const QByteArray& url) const
    {
        QMutexLocker lock(&_mutex);
        for (const auto& [prefix, answer] : _answers) {
            if (url.startsWith(prefix))
                return answer;
        }
        return {};
    }

private:
    mutable QMutex _mutex;
    QList<QPair<QByteArray, std::pair<QByteArray, QByteArray>>> _answers;
};

// The client the window uses; it counts the plots fetched, the last step of the popup's waveform
// lookup (on a worker of its own), so that the bench can wait for each lookup to end.
class SoakClient : public HttpClient
{
public:
    explicit SoakClient(const Answers& answers) : _answers(answers)
    {
    }
    std::atomic<int> plots{0};

    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        return get_with_headers(url, timeout_ms, {}, stop);
    }
    HttpResponse get_with_headers(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                  const StopCheck& stop) override
    {
        HttpResponse response = _fetch(url, timeout_ms, headers, stop);
        if (url.startsWith(IRIS_TIMESERIES))
            ++plots;
        return response;
    }
    QUrl connection_url(const QUrl& url) const override
    {
        Q_UNUSED(url);
        return _stream;
    }
    void set_stream(const QUrl& url)
    {
        _stream = url;
    }

protected:
    virtual HttpResponse _fetch(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                                const StopCheck& stop) = 0;
    const Answers& _answers;

private:
    QUrl _stream;
};

// Answers inside the process, without any network.
class InProcessClient : public SoakClient
{
public:
    using SoakClient::SoakClient;

protected:
    HttpResponse _fetch(const QByteArray& url, int, const HttpHeaders&, const StopCheck&) override
    {
        const auto [type, body] = _answers.find(url);
        HttpResponse response;
        response.ok = true;
        response.status = type.isEmpty() ? 404 : 200;
        response.headers = {{"Content-Type", type}};
        response.body = body;
        return response;
    }
};

// Every request over HTTPS to the loopback server, through the program's own client; the service's
// host leads the path there.
class OverTlsClient : public SoakClient
{
public:
    OverTlsClient(const Answers& answers, const test::LoopbackCertificate& cert)
        : SoakClient(answers), _server(cert, [this](const QByteArray& request) { return _answer(request); })
    {
    }

protected:
    HttpResponse _fetch(const QByteArray& url, int timeout_ms, const HttpHeaders& headers,
                        const StopCheck& stop) override
    {
        return _real.get_with_headers(_server.base() + "/" + url.mid(url.indexOf("//") + 2), timeout_ms,
                                      headers, stop);
    }

private:
    QByteArray _answer(const QByteArray& request) const
    {
        const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
        const auto [type, body] = _answers.find("https://" + target.mid(1));
        if (type.isEmpty())
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + body;
    }

    QtHttpClient _real;
    test::TlsLoopbackServer _server;
};

QByteArray feature_collection(const QList<QByteArray>& features)
{
    return "{\"type\":\"FeatureCollection\",\"features\":[" + features.join(',') + "]}";
}

class Soak
{
public:
    Soak(Answers& answers, qint64 now_ms) : _answers(answers), _start_ms(now_ms)
    {
        // 200 USGS events over the last 20 hours, around the world; EMSC reports the first 100.
        QList<QByteArray> emsc;
        for (int i = 0; i < 200; ++i) {
            const qint64 time = now_ms - (i + 1) * 6 * MINUTE_MS;
            const double lat = -60 + (i * 37) % 120;
            const double lon = -170 + (i * 71) % 340;
            const double mag = 6.2 + (i % 12) / 10.0;
            _usgs.push_back(
                test::usgs_feature("us" + QByteArray::number(i), mag, time,
                                   "[" + QByteArray::number(lon) + "," + QByteArray::number(lat) + ",10]",
                                   "\"Somewhere " + QByteArray::number(i) + "\""));
            if (i < 100) {
                const QByteArray iso =
                    QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
                emsc.append(test::emsc_feature("em" + QByteArray::number(i), mag, iso, lat, lon));
                _emsc_ids.append("em" + QByteArray::number(i));
                _emsc_times.append(iso);
            }
        }
        _answers.set(EMSC_FDSN, feature_collection(emsc));
        _answers.set(GEONET_QUAKE, feature_collection({}));
        // One station near (0, 0) whose plot arrives, as the timeseries service draws one.
        _answers.set(IRIS_STATION,
                     "#Network|Station|Location|Channel|Latitude|Longitude\n"
                     "IU|S1||BHZ|1.0|0.0|0|0|0|-90|STS-1|1|1|M/S|20\n",
                     "text/plain");
        _answers.set(IRIS_TIMESERIES, test::seismogram_png(), "image/png");
        // Small quakes around the home of --home, in the last hour.
        QList<QByteArray> near_home;
        for (int i = 0; i < 5; ++i)
            near_home.append(test::usgs_feature("nh" + QByteArray::number(i), 3.5 + i * 0.1,
                                                now_ms - (i + 1) * 5 * MINUTE_MS,
                                                "[1.1," + QByteArray::number(0.1 * i) + ",10]",
                                                "\"Near home " + QByteArray::number(i) + "\""));
        _answers.set(USGS_FEED_ALL_HOUR, feature_collection(near_home));
        _serve_usgs();
    }

    // One new event near (0, 0), where the fake station's plot answers its waveform lookup; the
    // oldest event leaves the feed, so the list keeps its size. Each is 100 s older than the one
    // before, counted from the start rather than from the clock, so that none is taken for another
    // report of an earlier one however long the cycles between two alerts take.
    void add_new_event()
    {
        const int n = _added++;
        _usgs.push_front(test::usgs_feature("new" + QByteArray::number(n), 6.5, _start_ms - n * 100'000LL,
                                            "[0.0," + QByteArray::number(0.5 + n * 1e-4) + ",10]",
                                            "\"Near the equator\""));
        _usgs.pop_back();
        _serve_usgs();
    }

    // An update of one of EMSC's events, as the stream sends many.
    QByteArray push_update(int n) const
    {
        const int i = n % int(_emsc_ids.size());
        return test::push_message("update", test::emsc_feature(_emsc_ids[i], 6.3, _emsc_times[i]));
    }

private:
    void _serve_usgs()
    {
        _answers.set(USGS_FEED_45_DAY, feature_collection(QList<QByteArray>(_usgs.begin(), _usgs.end())));
    }

    Answers& _answers;
    const qint64 _start_ms;
    std::deque<QByteArray> _usgs;
    QList<QByteArray> _emsc_ids;
    QList<QByteArray> _emsc_times;
    int _added = 0;
};

struct Run
{
    QuakeApp& app;
    SoakClient& http;
    test::SoundRecorder& sounds;
    test::FakeNotificationService* notifications;
    int applied = 0;
    int handled = 0;

    void cycle()
    {
        const int before = applied;
        app.update_quakes();
        run_until([&] { return applied > before; });
    }
    void alert(Soak& soak)
    {
        const int plots = http.plots;
        soak.add_new_event();
        cycle();
        // The popup's waveform lookup has fetched its plot.
        run_until([&] { return http.plots > plots; });
        // What the fakes record is the bench's, not the program's.
        sounds.log.clear();
        if (notifications)
            notifications->calls.clear();
    }
};

// Restarted by each report.
QElapsedTimer phase_timer;

// Lets what the last cycle or alert set going come to rest before memory is read: the popup's
// waveform result (a decoded plot of about 1 MB) may still be on its way, an ended worker and its
// deferred deletion still pending. Read in the middle of that, the heap swings by a megabyte.
void settle()
{
    constexpr int SETTLE_MS = 300;
    QEventLoop loop;
    QTimer::singleShot(SETTLE_MS, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Prints memory now against `base` and the growth per cycle or alert since `start`; without a base
// the reading now is the base.
Memory report(const char* label, const Memory* base_or_null, const Memory& start, int cycles, int alerts)
{
    const double seconds = phase_timer.elapsed() / 1000.0;
    settle();
    const Memory now = memory_now();
    const Memory& base = base_or_null ? *base_or_null : now;
    std::printf("%-34s RSS %7.2f MB (%+6.2f)  heap %7.2f MB (%+6.2f)", label, mb(now.rss),
                mb(now.rss - base.rss), mb(now.heap), mb(now.heap - base.heap));
    if (cycles > 0)
        std::printf("  per cycle: RSS %+6.0f B, heap %+6.0f B", double(now.rss - start.rss) / cycles,
                    double(now.heap - start.heap) / cycles);
    if (alerts > 0)
        std::printf("  per alert: RSS %+7.0f B, heap %+7.0f B", double(now.rss - start.rss) / alerts,
                    double(now.heap - start.heap) / alerts);
    // How long the phase took, without the settling.
    std::printf("  (%.1f s)\n", seconds);
    std::fflush(stdout);
    phase_timer.restart();
    return now;
}

} // namespace

int main(int argc, char** argv)
{
    bool arenas = false;
    for (int i = 1; i < argc; ++i)
        arenas = arenas || std::strcmp(argv[i], "--arenas") == 0;
    // One arena, as the program has it, so that mallinfo2 counts every thread's allocations too.
    if (!arenas)
        use_one_heap_arena();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qInstallMessageHandler(&count_message);
    // Notifications go to a fake service on a private bus, never to the desktop's; the program
    // connects to its session bus on its first notification, after this.
    test::PrivateSessionBus bus;
    if (!bus.address().isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QStringList arguments = QCoreApplication::arguments();
    const bool in_process = arguments.contains(QStringLiteral("--in-process"));
    const int divisor = std::max(1, arguments.size() > 1 ? arguments[1].toInt() : 1);
    const bool leave = arguments.contains(QStringLiteral("--leave"));
    const bool home = arguments.contains(QStringLiteral("--home"));
    const qsizetype only_at = arguments.indexOf(QStringLiteral("--only"));
    const QString only = only_at > 0 ? arguments.value(only_at + 1) : QString();
    std::unique_ptr<test::LoopbackCertificate> cert;
    if (!in_process) {
        cert = std::make_unique<test::LoopbackCertificate>();
        if (!cert->ok()) {
            std::fprintf(stderr, "openssl could not make a certificate\n");
            return 1;
        }
    }
    const int cycles = 10'000 / divisor;
    const int alerts = 1'000 / divisor;
    const int warm_cycles = std::max(20, 300 / divisor);
    const int warm_alerts = std::max(5, 20 / divisor);

    std::unique_ptr<test::FakeNotificationService> notifications;
    if (!bus.address().isEmpty()) {
        QDBusConnection service_bus =
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("soak service"));
        notifications = std::make_unique<test::FakeNotificationService>();
        if (!notifications->register_on(service_bus))
            notifications.reset();
    }
    std::printf("soak: %d quiet cycles, %d alerts, %d quiet cycles; then %d cycles with a push each "
                "(warm-up %d cycles, %d alerts), agencies %s%s%s\n",
                cycles, alerts, cycles, cycles, warm_cycles, warm_alerts,
                in_process ? "in the process" : "over loopback HTTPS", home ? ", with a home" : "",
                notifications ? "" : "; no session bus, notifications fail");

    for (const bool stream : {false, true}) {
        if ((stream && only == QLatin1String("polling")) || (!stream && only == QLatin1String("stream")))
            continue;
        test::TempAppFolder folder;
        test::SoundRecorder sounds;
        Answers answers;
        std::unique_ptr<SoakClient> client;
        if (in_process)
            client = std::make_unique<InProcessClient>(answers);
        else
            client = std::make_unique<OverTlsClient>(answers, *cert);
        SoakClient& http = *client;
        Soak soak(answers, QDateTime::currentMSecsSinceEpoch());
        std::unique_ptr<test::ThreadedPushServer> server;
        if (stream) {
            server = std::make_unique<test::ThreadedPushServer>();
            http.set_stream(server->url());
        }
        if (home) {
            AppSettings settings;
            settings.home = GeoPoint{0.0, 1.0};
            save_settings(settings, folder.paths.SETTINGS_PATH);
        }
        QElapsedTimer timer;
        timer.start();
        {
            QuakeApp app(http, folder.paths, sounds.output());
            Run run{app, http, sounds, notifications.get()};
            QObject::connect(&app, &QuakeApp::cycle_applied, &app, [&run] { ++run.applied; });
            QObject::connect(&app, &QuakeApp::push_handled, &app, [&run] { ++run.handled; });
            app.show();
            run_until([&] { return run.applied > 0; });
            std::printf("%s\n", stream ? "-- with the real-time stream pushing every cycle" : "-- polling");

            const auto push = [&](int n) {
                const int before = run.handled;
                const QByteArray message = soak.push_update(n);
                server->run([&](test::PushServer& s) { s.send_text(message); });
                run_until([&] { return run.handled > before; });
            };
            if (stream) {
                // The stream connects after the first cycle.
                for (int i = 0; i < 100 && run.handled == 0; ++i) {
                    server->run([&](test::PushServer& s) { s.send_text(soak.push_update(0)); });
                    QEventLoop wait;
                    QTimer::singleShot(20, &wait, &QEventLoop::quit);
                    wait.exec();
                }
            }
            for (int i = 0; i < warm_cycles; ++i) {
                if (stream)
                    push(i);
                run.cycle();
            }
            if (!stream) {
                for (int i = 0; i < warm_alerts; ++i)
                    run.alert(soak);
            }
            phase_timer.start();
            const Memory base = report("after warm-up", nullptr, {}, 0, 0);
            Memory start = base;
            if (!stream) {
                for (int i = 0; i < cycles; ++i)
                    run.cycle();
                start = report("after quiet cycles", &base, start, cycles, 0);
                for (int i = 0; i < alerts; ++i)
                    run.alert(soak);
                start = report("after alerts", &base, start, 0, alerts);
                if (leave)
                    std::exit(0);
                for (int i = 0; i < cycles; ++i)
                    run.cycle();
                report("after quiet cycles again", &base, start, cycles, 0);
            } else {
                for (int i = 0; i < cycles; ++i) {
                    push(i);
                    run.cycle();
                }
                report("after cycles with a push each", &base, start, cycles, 0);
                if (leave)
                    std::exit(0);
            }
            app.close();
        }
        std::printf("(%.0f s)\n", timer.elapsed() / 1000.0);
    }
    std::printf("(%d Qt messages left out)\n", qt_messages);
    return 0;
}
