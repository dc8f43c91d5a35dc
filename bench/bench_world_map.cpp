// The world map: parsing the shipped land outlines, and painting the main window's map with 1,000
// events at 1280 × 720 on a shown (offscreen) widget.
//
// Targets: land parsed in at most 10 ms; a paint in at most 4 ms (median), from the background
// that is drawn once per size.
#include "geo/land_outlines.h"
#include "ui/world_map_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace varnholt;

namespace {

constexpr int PARSE_RUNS = 50;
constexpr int PAINT_RUNS = 300;
constexpr int EVENTS = 1000;

double median_of(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// CPU time of this thread: on a busy machine the wall clock also counts other programs' turns.
double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QuakeEventList scattered_events(int count)
{
    QuakeEventList events;
    for (int i = 0; i < count; ++i) {
        QuakeEvent e;
        e.raw_id = QStringLiteral("us%1").arg(i);
        e.id = QStringLiteral("usgs:") + e.raw_id;
        e.source = QStringLiteral("USGS");
        e.mag = 4.5 + (i * 37 % 45) * 0.1;
        e.place = QStringLiteral("Somewhere %1").arg(i);
        e.time_ms = 1'700'000'000'000 - qint64(i) * 60'000;
        e.lat = FeedNumber{-60.0 + (i * 7919 % 1400) * 0.1, false};
        e.lon = FeedNumber{-180.0 + (i * 104729 % 3600) * 0.1, false};
        events.append(e);
    }
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    QFile file(QStringLiteral(VARNHOLT_LAND_MAP));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("cannot read %s\n", VARNHOLT_LAND_MAP);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    QList<double> parse_ms, parse_cpu_ms;
    std::size_t points = 0;
    for (int run = 0; run < PARSE_RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        const LandOutlines land = LandOutlines::from_topojson(bytes);
        parse_cpu_ms.append(thread_cpu_ms() - cpu_start);
        parse_ms.append(timer.nsecsElapsed() / 1e6);
        points = land.point_count();
    }
    QElapsedTimer load_timer;
    load_timer.start();
    const double load_cpu_start = thread_cpu_ms();
    auto land = std::make_shared<const LandOutlines>(LandOutlines::load(QStringLiteral(VARNHOLT_LAND_MAP)));
    const double load_cpu_ms = thread_cpu_ms() - load_cpu_start;
    const double load_ms = load_timer.nsecsElapsed() / 1e6;
    std::printf("land outlines, %lld bytes, %zu points (target: at most 10 ms)\n", qint64(bytes.size()),
                points);
    std::printf("  parse: first %.2f ms (%.2f ms CPU), median %.2f ms (%.2f ms CPU) of %d\n",
                parse_ms.first(), parse_cpu_ms.first(), median_of(parse_ms), median_of(parse_cpu_ms),
                PARSE_RUNS);
    std::printf("  load with the file read: %.2f ms (%.2f ms CPU)\n", load_ms, load_cpu_ms);

    WorldMapWidget map;
    map.set_land(land);
    map.set_home(GeoPoint{52.52, 13.40});
    map.resize(1280, 720);
    map.set_events(scattered_events(EVENTS), 4.5);
    map.set_selected(17);
    map.show();
    QCoreApplication::processEvents();
    // Showing has painted already; a new centre drops the cached background, so that the timed
    // paint draws it.
    map.set_centre(WorldMapWidget::Centre::Atlantic);

    QElapsedTimer first;
    first.start();
    map.repaint();
    const double first_ms = first.nsecsElapsed() / 1e6;
    QList<double> paint_ms;
    for (int run = 0; run < PAINT_RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        map.repaint();
        paint_ms.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(paint_ms.begin(), paint_ms.end());
    std::printf("world map paint, %d events, 1280 x 720, offscreen (target: median at most 4 ms)\n", EVENTS);
    std::printf("  first paint with the background drawn: %.2f ms\n", first_ms);
    std::printf("  next %d paints: median %.2f ms, 95th %.2f ms, max %.2f ms\n", PAINT_RUNS,
                paint_ms[paint_ms.size() / 2], paint_ms[paint_ms.size() * 95 / 100], paint_ms.last());

    QList<double> resize_ms;
    for (int run = 0; run < 20; ++run) {
        // A visible widget is resized at once; handling events here would paint before the timer.
        map.resize(1280 - (run % 2), 720);
        QElapsedTimer timer;
        timer.start();
        map.repaint();
        resize_ms.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("  paint after a resize (background drawn again): median %.2f ms\n", median_of(resize_ms));
    return 0;
}
