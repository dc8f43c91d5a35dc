// Start-up of the main window against a floor program, and the GUI-thread work of one cycle.
//
// Run without arguments. Each start is a fresh process of this program: "--app" shows the main
// window with instant fake agencies, "--floor" shows one bare QTableWidget; both print one line
// "shown <peak RSS kB>" at their first paint and exit. The parent times each from process start to
// that line. "--cycle" times `_show_list` with 200 events on a shown window.
#include "fake_http_client.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"
#include "ui/quake_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace varnholt;

namespace varnholt {

// Reaches the GUI-thread half of a cycle directly, as the tests do.
class BenchStartup
{
public:
    static void apply_cycle(QuakeApp& window, const QuakeEventList& events, double min_mag)
    {
        window._show_list(events, min_mag, false);
    }
};

} // namespace varnholt
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

constexpr int STARTS = 9;
constexpr int CYCLE_EVENTS = 200;
constexpr int CYCLE_RUNS = 200;

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reports the first paint of `window` on standard output and ends the event loop.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, [] {
                std::printf("shown %ld\n", peak_rss_kb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool _seen = false;
};

void answer_from_fixtures(FakeHttpClient& fake)
{
    fake.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok(read_test_data(QStringLiteral(
                                          "usgs_significant_week_2020-03-26_tasnuvaairen.geojson"))));
    fake.set_prefix_answer(EMSC_FDSN, FakeHttpClient::ok(read_test_data(QStringLiteral(
                                          "emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json"))));
    fake.set_answer(GEONET_QUAKE + "?MMI=0", FakeHttpClient::ok(read_test_data(QStringLiteral(
                                                 "geonet_quake_mmi4_2019_aio-geonetnz-quakes.json"))));
}

int run_app(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FakeHttpClient fake;
    answer_from_fixtures(fake);
    // A fresh application folder: the start-up includes writing and loading the alert sounds.
    QTemporaryDir folder;
    // The map's land is read and drawn at start-up, as beside the real executable.
    QDir(folder.path()).mkpath(QStringLiteral("maps"));
    QFile::copy(QStringLiteral(VARNHOLT_LAND_MAP), folder.path() + QStringLiteral("/maps/land-110m.json"));
    QuakeApp window(fake, AppPaths(folder.path()));
    FirstPaint first_paint;
    window.installEventFilter(&first_paint);
    window.show();
    return app.exec();
}

int run_floor(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTableWidget table;
    FirstPaint first_paint;
    table.installEventFilter(&first_paint);
    table.show();
    return app.exec();
}

QuakeEventList synthetic_events(int count, int generation)
{
    QuakeEventList events;
    for (int i = 0; i < count; ++i) {
        QuakeEvent e;
        e.raw_id = QStringLiteral("us%1x%2").arg(generation).arg(i);
        e.id = QStringLiteral("usgs:") + e.raw_id;
        e.source = QStringLiteral("USGS");
        e.mag = 4.5 + (i % 40) * 0.07;
        e.place = QStringLiteral("%1 km SSW of Somewhere, Some Region").arg(i);
        e.time_ms = 1'700'000'000'000 - qint64(i) * 60'000;
        e.time_dt = *e.time_ms * 1000;
        e.lat = FeedNumber{-40.0 + i * 0.3, false};
        e.lon = FeedNumber{170.0 - i * 0.7, false};
        e.depth_km = FeedNumber{5.0 + i, false};
        events.append(e);
    }
    return events;
}

int run_cycle(int argc, char** argv)
{
    QApplication app(argc, argv);
    FakeHttpClient fake; // every agency unreachable: the first cycle is empty and quick
    QTemporaryDir folder;
    test::SoundRecorder sounds;
    QuakeApp window(fake, AppPaths(folder.path()), sounds.output());
    window.show();
    bool first_done = false;
    QObject::connect(&window, &QuakeApp::cycle_applied, [&] { first_done = true; });
    while (!first_done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // Alternate two lists so that every cycle replaces all rows and half the events are new. The first
    // cycle also pays for the first use of the labels' style sheets and fonts.
    const QuakeEventList lists[] = {synthetic_events(CYCLE_EVENTS, 0), synthetic_events(CYCLE_EVENTS, 1)};
    QList<double> wall_ms, cpu_ms, with_paint_ms;
    for (int run = 0; run <= CYCLE_RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        BenchStartup::apply_cycle(window, lists[run % 2], 4.5);
        wall_ms.append(timer.nsecsElapsed() / 1e6);
        cpu_ms.append(thread_cpu_ms() - cpu_start);
        window.repaint();
        with_paint_ms.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("cycle GUI work, %d events, shown window (target: under 5 ms)\n", CYCLE_EVENTS);
    std::printf("  first cycle: %.2f ms (%.2f ms CPU)\n", wall_ms.first(), cpu_ms.first());
    auto report = [](const char* what, QList<double> ms) {
        ms.removeFirst();
        std::sort(ms.begin(), ms.end());
        std::printf("  %s: median %.2f ms, 95th %.2f ms, max %.2f ms\n", what, ms[ms.size() / 2],
                    ms[ms.size() * 95 / 100], ms.last());
    };
    std::printf("  next %d cycles:\n", CYCLE_RUNS);
    report("  apply (labels + table), wall", wall_ms);
    report("  apply (labels + table), CPU ", cpu_ms);
    report("  apply + repaint, wall       ", with_paint_ms);
    return 0;
}

struct Start
{
    double ms = 0;
    long rss_kb = 0;
};

// A child process of this program, headless, with the offscreen plugin's chatter dropped.
void prepare_child(QProcess& child)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QProcess::nullDevice());
}

// One fresh process of this program in `mode`, timed from its start to its "shown" line.
Start measure(const QString& program, const QString& mode)
{
    QProcess child;
    prepare_child(child);
    QElapsedTimer timer;
    timer.start();
    child.start(program, {mode});
    Start start;
    while (child.waitForReadyRead(30'000)) {
        if (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            start.ms = timer.nsecsElapsed() / 1e6;
            if (line.startsWith("shown "))
                start.rss_kb = line.mid(6).toLong();
            break;
        }
    }
    child.waitForFinished(30'000);
    return start;
}

Start median(QList<Start> starts)
{
    Start m;
    std::sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.ms < b.ms; });
    m.ms = starts[starts.size() / 2].ms;
    std::sort(starts.begin(), starts.end(),
              [](const Start& a, const Start& b) { return a.rss_kb < b.rss_kb; });
    m.rss_kb = starts[starts.size() / 2].rss_kb;
    return m;
}

int run_driver(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QList<Start> app_starts, floor_starts;
    // Interleaved, so that both see the same machine load and file cache.
    for (int i = 0; i < STARTS; ++i) {
        floor_starts.append(measure(self, QStringLiteral("--floor")));
        app_starts.append(measure(self, QStringLiteral("--app")));
    }
    const Start a = median(app_starts), f = median(floor_starts);
    std::printf("start-up to first paint, offscreen, median of %d starts each\n", STARTS);
    std::printf("  floor (one QTableWidget): %.1f ms, peak RSS %.1f MB\n", f.ms, f.rss_kb / 1024.0);
    std::printf("  main window:              %.1f ms, peak RSS %.1f MB\n", a.ms, a.rss_kb / 1024.0);
    std::printf("  time ratio %.2f (target: at most 2.00), extra memory %.1f MB (target: at most 15 MB)\n",
                a.ms / f.ms, (a.rss_kb - f.rss_kb) / 1024.0);
    std::fflush(stdout);

    QProcess cycle;
    prepare_child(cycle);
    cycle.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    cycle.start(self, {QStringLiteral("--cycle")});
    cycle.waitForFinished(120'000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--app")
        return run_app(argc, argv);
    if (mode == "--floor")
        return run_floor(argc, argv);
    if (mode == "--cycle")
        return run_cycle(argc, argv);
    return run_driver(argc, argv);
}
