// Reading and appending to a large quake log: throughput, peak memory against the file size,
// and the time of one append.
#include "process_memory.h"
#include "storage/csv_table.h"
#include "storage/quake_log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace varnholt;
using varnholt::test::proc_status_bytes;
using varnholt::test::reset_peak_rss;

namespace {

QuakeEvent event_number(int i)
{
    QuakeEvent event;
    event.id = QStringLiteral("usgs:us7000%1").arg(i, 6, 36, QLatin1Char('0'));
    event.source = i % 5 == 0 ? QStringLiteral("GeoNet+USGS") : QStringLiteral("USGS");
    event.mag = 5.0 + (i % 40) / 10.0;
    event.place = i % 3 == 0 ? QStringLiteral("%1 km SSW of Ōita, Japan").arg(i % 300)
                             : QStringLiteral("South of the \"Fiji\" Islands");
    event.time_ms = 1700000000000LL + i * 60000LL;
    event.lat = FeedNumber{-41.25 + (i % 100) * 0.731, false};
    event.lon = FeedNumber{174.5 - (i % 70) * 2.13, false};
    event.depth_km = FeedNumber{static_cast<double>(i % 700), i % 2 == 0};
    event.url = QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/") + event.id.mid(5);
    return event;
}

void generate(const QString& path, int records)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk = csv_record(QUAKE_LOG_COLUMNS);
    const QDateTime logged = QDateTime::currentDateTime();
    for (int i = 0; i < records; ++i) {
        chunk += csv_record(quake_log_fields(event_number(i), QStringLiteral("auto_alert"), logged));
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

void bench_reading(const QString& path, int records)
{
    generate(path, records);
    const double mb = QFileInfo(path).size() / 1e6;

    const bool peak_known = reset_peak_rss();
    const long long before = proc_status_bytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const QuakeLogRows rows = read_quake_log(path);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long long peak = proc_status_bytes("VmHWM:");

    // Touching every value, as a table fill does, on top of the reading.
    timer.start();
    qsizetype chars = 0;
    const qsizetype columns = rows.header().size();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < columns; ++c)
            chars += rows.value(r, c).value_or(QString()).size();
    }
    const double touch_seconds = timer.nsecsElapsed() / 1e9;

    std::printf("read %d records, %.1f MB: %.3f s, %.0f MB/s; rows %lld", records, mb, seconds, mb / seconds,
                static_cast<long long>(rows.size()));
    if (peak_known && before > 0)
        std::printf("; peak memory +%.1f MB = %.2f x file size", (peak - before) / 1e6,
                    (peak - before) / 1e6 / mb);
    std::printf("\n  every value as text afterwards: %.3f s (%lld characters)\n", touch_seconds,
                static_cast<long long>(chars));
}

void bench_appending(const QString& path)
{
    constexpr int APPENDS = 1000;
    double total = 0;
    double worst = 0;
    for (int i = 0; i < APPENDS; ++i) {
        const QuakeEvent event = event_number(i);
        QElapsedTimer timer;
        timer.start();
        log_quake_event(path, event, QStringLiteral("auto_alert"));
        const double ms = timer.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("append one record to a %.1f MB log: mean %.4f ms, worst %.4f ms over %d appends\n",
                QFileInfo(path).size() / 1e6, total / APPENDS, worst, APPENDS);
}

} // namespace

int main()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/quakes.csv");
    for (const int records : {100000, 1000000})
        bench_reading(path, records);
    bench_appending(path);
    return 0;
}
