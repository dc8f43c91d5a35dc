#pragma once

#include "catalogue/agency_merge.h"
#include "catalogue/event_helpers.h"
#include "platform/number_text.h"
#include "storage/csv_table.h"
#include "storage/quake_log.h"

#include <QDateTime>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace varnholt::fuzz {

using AnswerParser = bool (*)(const QByteArray&, double, QuakeEventList&);

// Parses the bytes as one answer with every magnitude let through, then runs what a cycle does
// with the events: the merge (each list against itself) and the texts shown and logged.
inline int run_agency_parser(AnswerParser parse, const uint8_t* data, size_t size)
{
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QuakeEventList events;
    parse(body, -INFINITY, events);
    const QuakeEventList merged = merge_agency_lists(events, events, events);
    for (const QuakeEvent& e : merged) {
        (void)format_time_utc(e.time_dt);
        (void)format_time_utc(e.time_ms);
        (void)build_map_url(e.lat, e.lon);
        if (e.depth_km)
            (void)feed_number_text(*e.depth_km);
        (void)fixed_text(e.mag, 1);
        const QByteArray record =
            csv_record(quake_log_fields(e, QStringLiteral("auto_alert"), QDateTime::fromSecsSinceEpoch(0)));
        (void)CsvTable::parse(record).record_count();
    }
    return 0;
}

} // namespace varnholt::fuzz
