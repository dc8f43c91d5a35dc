// The history window's magnitude–time chart with 10,000 quakes at the width the window starts
// with: a paint that only copies the drawn chart and rings the selected dot (hovering, selecting),
// and a paint that draws axes, dots and count line anew (a new list or a new size).
//
// Target: at most 4 ms a paint (median) for 10,000 quakes.
#include "ui/magnitude_time_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace varnholt;

namespace {

constexpr int QUAKES = 10000;
constexpr int RUNS = 200;

// An aftershock sequence: a rate falling off with time, magnitudes mostly near the threshold.
std::vector<MagnitudeTimeChart::Quake> sequence(int count)
{
    std::vector<MagnitudeTimeChart::Quake> quakes;
    const qint64 start = 1714564800;
    for (int i = 0; i < count; ++i) {
        const double fraction = (i + 1.0) / count;
        const qint64 time = start + qint64(86400.0 * 90.0 * fraction * fraction);
        const double mag = 5.0 + 3.0 * std::pow(((i * 7919) % 1000) / 1000.0, 4.0);
        quakes.push_back({time, mag, i});
    }
    return quakes;
}

// CPU time of this thread: on a busy machine the wall clock also counts other programs' turns.
double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures
{
    double median, p95, max, cpu_median;
};

template <typename Prepare> Figures time_paints(MagnitudeTimeChart& chart, Prepare prepare)
{
    std::vector<double> ms, cpu_ms;
    for (int run = 0; run < RUNS; ++run) {
        prepare(run);
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        chart.repaint();
        cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu_ms.begin(), cpu_ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), cpu_ms[cpu_ms.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MagnitudeTimeChart chart;
    chart.resize(1028, 170);
    chart.set_quakes(sequence(QUAKES));
    chart.show();
    QCoreApplication::processEvents();

    const Figures copy = time_paints(chart, [&](int run) { chart.set_selected_row(run * 37 % QUAKES); });
    const Figures full = time_paints(chart, [&](int run) {
        // A visible widget is resized at once, which drops the drawn chart.
        chart.resize(1028 - run % 2, 170);
    });
    std::printf("history chart paint, %d quakes, 1028 x 170, offscreen (target: median at most 4 ms)\n",
                QUAKES);
    std::printf("  with the chart drawn (hover, selection): median %.2f ms (%.2f ms CPU), 95th %.2f ms, "
                "max %.2f ms\n",
                copy.median, copy.cpu_median, copy.p95, copy.max);
    std::printf(
        "  drawn anew (new quakes or size): median %.2f ms (%.2f ms CPU), 95th %.2f ms, max %.2f ms\n",
        full.median, full.cpu_median, full.p95, full.max);
    return 0;
}
