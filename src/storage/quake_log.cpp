#include "storage/quake_log.h"

#include "catalogue/event_helpers.h"
#include "platform/number_text.h"
#include "storage/csv_table.h"

#include <QFile>
#include <QFileInfo>

namespace varnholt {

namespace {

QString optional_number_text(const std::optional<FeedNumber>& number)
{
    return number ? feed_number_text(*number) : QString();
}

} // namespace

QStringList quake_log_fields(const QuakeEvent& entry, const QString& note, const QDateTime& logged_at_local)
{
    return {
        logged_at_local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        format_event_time(entry),
        fixed_text(entry.mag, 1),
        entry.place,
        optional_number_text(entry.lat),
        optional_number_text(entry.lon),
        optional_number_text(entry.depth_km),
        entry.id,
        entry.url,
        note.isEmpty() ? entry.source : note + QLatin1Char('|') + entry.source,
    };
}

void log_quake_event(const QString& log_path, const QuakeEvent& entry, const QString& note)
{
    const QFileInfo info(log_path);
    const bool header_needed = !info.exists() || info.size() == 0;
    QByteArray out;
    if (header_needed)
        out += csv_record(QUAKE_LOG_COLUMNS);
    out += csv_record(quake_log_fields(entry, note, QDateTime::currentDateTime()));

    QFile file(log_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(out);
    file.close();
}

QuakeLogRows read_quake_log(const QString& log_path)
{
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QuakeLogRows(CsvTable::read(file));
}

} // namespace varnholt
