// Showing the history window on large quake logs: the time until the first paint, the peak memory
// against the log's size, and re-sorting by a column.
#include "process_memory.h"
#include "storage/app_paths.h"
#include "storage/csv_table.h"
#include "storage/quake_log.h"
#include "ui/quake_history_window.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

using namespace varnholt;
using varnholt::test::proc_status_bytes;
using varnholt::test::reset_peak_rss;

namespace {

const char* const PLACES[] = {"Kermadec Islands, New Zealand",       "South of the \"Fiji\" Islands",
                              "Off the east coast of Honshu, Japan", "12 km SSW of Ōita, Japan",
                              "Central Mid-Atlantic Ridge",          "Near coast of Peru"};

// `records` logged events, one a minute, in the order the program appends them.
void write_log(const QString& path, int records)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk = csv_record(QUAKE_LOG_COLUMNS);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < records; ++i) {
        const QDateTime logged = start.addSecs(60LL * i);
        const QString id = QStringLiteral("usgs:us7000%1").arg(i, 6, 36, QLatin1Char('0'));
        chunk += csv_record(
            {logged.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             logged.addSecs(-90).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")),
             QString::number(5.0 + (i * 7 % 40) / 10.0, 'f', 1), QString::fromUtf8(PLACES[i % 6]),
             QString::number(-60.0 + (i % 1200) * 0.1, 'f', 1),
             QString::number(179.5 - (i % 3590) * 0.1, 'f', 1), QString::number(i % 700) + ".0", id,
             QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/") + id.mid(5),
             i % 5 == 0 ? QStringLiteral("auto_alert|GeoNet+USGS") : QStringLiteral("auto_alert|USGS")});
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

double seconds_since(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The window shown and painted once: what the user waits for.
double show_and_paint(QuakeHistoryWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    window.show();
    window.repaint();
    QApplication::processEvents();
    return seconds_since(timer);
}

void bench_showing(const QString& app_dir, int records)
{
    const AppPaths paths(app_dir);
    write_log(paths.QUAKE_LOG_PATH, records);
    const double mb = QFileInfo(paths.QUAKE_LOG_PATH).size() / 1e6;
    QuakeHistoryWindow window(paths);

    const bool peak_known = reset_peak_rss();
    const long long before = proc_status_bytes("VmRSS:");
    const double first = show_and_paint(window);
    const long long peak = proc_status_bytes("VmHWM:");
    window.hide();
    const double again = show_and_paint(window);
    const int rows = window.findChild<QTableView*>(QStringLiteral("table"))->model()->rowCount();
    std::printf("show %d records (%.1f MB log): first %.3f s, again %.3f s; rows %d", records, mb, first,
                again, rows);
    if (peak_known && before > 0)
        std::printf("; peak memory +%.1f MB = %.2f x log size", (peak - before) / 1e6,
                    (peak - before) / 1e6 / mb);
    std::printf("\n");

    if (records <= 100000) {
        auto* table = window.findChild<QTableView*>(QStringLiteral("table"));
        for (const auto& [column, order] :
             {std::pair{3, Qt::AscendingOrder}, std::pair{3, Qt::DescendingOrder},
              std::pair{2, Qt::AscendingOrder}, std::pair{0, Qt::AscendingOrder}}) {
            QElapsedTimer timer;
            timer.start();
            table->sortByColumn(column, order);
            table->repaint();
            QApplication::processEvents();
            std::printf("  re-sort %d rows by \"%s\" %s: %.3f s\n", rows,
                        qPrintable(QuakeHistoryWindow::COLS[column]),
                        order == Qt::AscendingOrder ? "ascending" : "descending", seconds_since(timer));
        }
    }
    window.hide();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    for (const int records : {100000, 1000000})
        bench_showing(tmp.path(), records);
    return 0;
}
