// The monitoring's two speed goals.
//
// "hung": USGS accepts the connection and stays silent until its time-out, while EMSC answers each
// cycle with a new quake and GeoNet with nothing; through the real poller and HTTP client against
// a loopback server (time-outs shortened 20-fold, so USGS gives up after 600 ms instead of 12 s).
// For each cycle: from EMSC's answer leaving the server to the alert of its quake, and to the end
// of the cycle, which is when a poll that hands all three agencies over together could alert.
//
// "arrival": the GUI-thread work of one agency's answer on a shown main window with 200 events
// listed (the monitor's merge and decisions, then table, labels and map), agency after agency.
// Compare with `bench_startup --cycle`, the work of one whole cycle.
#include "catalogue/agency.h"
#include "fake_http_client.h"
#include "loopback_agencies.h"
#include "loopback_server.h"
#include "monitoring/monitor.h"
#include "push_server.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/usgs/usgs_feed.h"
#include "temp_app_folder.h"
#include "ui/quake_app.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace varnholt;

namespace varnholt {

class BenchMonitor
{
public:
    static void make_known(QuakeApp& window, const QuakeEventList& events)
    {
        window._monitor._rules.make_known(events);
    }
    static int rows(const QuakeApp& window)
    {
        return window.events_table->rowCount();
    }
    static void hand_over(QuakeApp& window, Agency agency, const QuakeEventList& events, double min_mag)
    {
        window._monitor.take_answer(
            agency, events, AgencyOutcome{.ok = true, .error = {}, .at = 0, .cut_before = {}}, min_mag);
    }
};

} // namespace varnholt

namespace {

constexpr int HUNG_CYCLES = 20;
constexpr int ARRIVAL_ROUNDS = 100;

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("  %-40s median %7.2f ms   90th %7.2f ms   max %7.2f ms\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back());
}

void run_hung()
{
    test::LoopbackServer server;
    std::atomic<int> cycle{0};
    std::atomic<Clock::rep> emsc_sent{0};
    const QByteArray empty = "{\"features\": []}";
    server.set_handler([&](const QByteArray& request) {
        const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
        if (target.startsWith(test::path_of(USGS_FEED_45_DAY)))
            return test::LoopbackServer::silent();
        if (!target.startsWith(test::path_of(EMSC_FDSN)) || cycle == 0)
            return test::LoopbackServer::answer(200, "application/json", empty);
        const int n = cycle;
        const QByteArray time = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate).toUtf8();
        // Far apart, so that each is a quake of its own.
        const QByteArray feature =
            test::emsc_feature("HUNG" + QByteArray::number(n), 6.5, time, -60.0 + 5.0 * n);
        emsc_sent = Clock::now().time_since_epoch().count();
        return test::LoopbackServer::answer(200, "application/json", "{\"features\": [" + feature + "]}");
    });
    test::LoopbackAgencies http(server.base());
    Monitor monitor(http);
    monitor.set_realtime_stream(false);
    Clock::time_point alerted_at, finished_at;
    bool alerted = false, finished = false;
    QObject::connect(&monitor, &Monitor::alerts_raised, [&] {
        alerted_at = Clock::now();
        alerted = true;
    });
    QObject::connect(&monitor, &Monitor::cycle_finished, [&] {
        finished_at = Clock::now();
        finished = true;
    });
    const auto wait_for = [](const bool& flag) {
        while (!flag)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    monitor.start();
    wait_for(finished);

    std::vector<double> to_alert, to_cycle_end;
    for (int i = 1; i <= HUNG_CYCLES; ++i) {
        cycle = i;
        alerted = finished = false;
        monitor.poll();
        wait_for(alerted);
        wait_for(finished);
        const Clock::time_point sent{Clock::duration(emsc_sent.load())};
        to_alert.push_back(ms_between(sent, alerted_at));
        to_cycle_end.push_back(ms_between(sent, finished_at));
    }
    std::printf("USGS hung until its time-out (%d ms here, %d ms for real), %d cycles:\n",
                USGS_TIMEOUT_MS / test::LOOPBACK_TIME_SCALE, USGS_TIMEOUT_MS, HUNG_CYCLES);
    report("EMSC's answer sent -> its alert:", to_alert);
    report("EMSC's answer sent -> end of the cycle:", to_cycle_end);
}

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// `count` events of one agency, a minute apart and far apart, generation `g` with its own ids.
QuakeEventList agency_events(const QString& prefix, const QString& source, int count, int offset, int g)
{
    QuakeEventList events;
    for (int i = 0; i < count; ++i) {
        const int k = offset + i;
        QuakeEvent e;
        e.raw_id = QStringLiteral("%1%2x%3").arg(prefix).arg(g).arg(k);
        e.id = prefix + QLatin1Char(':') + e.raw_id;
        e.source = source;
        e.mag = 4.5 + (k % 40) * 0.07;
        e.place = QStringLiteral("%1 km SSW of Somewhere, Some Region").arg(k);
        e.time_ms = QDateTime::currentMSecsSinceEpoch() - qint64(k) * 60'000 - g * 7'000;
        e.time_dt = *e.time_ms * 1000;
        e.lat = FeedNumber{-80.0 + k * 0.8, false};
        e.lon = FeedNumber{170.0 - k * 1.7, false};
        e.depth_km = FeedNumber{5.0 + k, false};
        events.append(e);
    }
    return events;
}

void run_arrival()
{
    test::FakeHttpClient fake; // every agency unreachable: the window's own first cycle is empty
    test::TempAppFolder folder;
    test::SoundRecorder sounds;
    QuakeApp window(fake, folder.paths, sounds.output());
    window.show();
    bool first_done = false;
    QObject::connect(&window, &QuakeApp::cycle_applied, [&] { first_done = true; });
    while (!first_done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // 100 + 60 + 40 events, none of them the same quake: 200 listed. Two generations alternate, so
    // that every answer replaces its agency's events.
    struct Part
    {
        Agency agency;
        QString prefix, source;
        int count, offset;
    };
    const Part parts[] = {{Agency::Usgs, "usgs", "USGS", 100, 0},
                          {Agency::Emsc, "emsc", "EMSC", 60, 100},
                          {Agency::GeoNet, "geonet", "GeoNet", 40, 160}};
    QuakeEventList lists[3][2];
    for (int p = 0; p < 3; ++p) {
        for (int g = 0; g < 2; ++g) {
            lists[p][g] = agency_events(parts[p].prefix, parts[p].source, parts[p].count, parts[p].offset, g);
            // Known from the start, as after a day of running: no alert sequence in the figures.
            BenchMonitor::make_known(window, lists[p][g]);
        }
    }
    std::vector<double> wall, cpu;
    qsizetype listed = 0;
    for (int round = 0; round < ARRIVAL_ROUNDS + 2; ++round) {
        for (int p = 0; p < 3; ++p) {
            QElapsedTimer timer;
            timer.start();
            const double cpu_start = thread_cpu_ms();
            BenchMonitor::hand_over(window, parts[p].agency, lists[p][round % 2], 4.5);
            // The first two rounds pay for the first use of fonts and style sheets.
            if (round >= 2) {
                wall.push_back(timer.nsecsElapsed() / 1e6);
                cpu.push_back(thread_cpu_ms() - cpu_start);
            }
            listed = BenchMonitor::rows(window);
        }
    }
    std::printf("one agency's answer on a shown window, %lld events listed, %d arrivals:\n",
                static_cast<long long>(listed), int(wall.size()));
    report("merge, decisions, table, labels, map (wall):", wall);
    report("merge, decisions, table, labels, map (CPU):", cpu);
    window.close();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.isEmpty() || mode == "hung")
        run_hung();
    if (mode.isEmpty() || mode == "arrival")
        run_arrival();
    return 0;
}
