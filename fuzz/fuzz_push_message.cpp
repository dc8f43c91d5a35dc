// The EMSC stream message reader on arbitrary bytes, and what the main window does with an event
// it gives: keeping it, merging it into an EMSC list, and the texts shown and logged.
#include "fuzz_agency_common.h"
#include "sources/emsc/emsc_push_message.h"
#include "sources/emsc/pushed_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnholt;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PushMessage message = parse_push_message(bytes);
    if (message.action == PushAction::Skip)
        return 0;
    QuakeEventList pending;
    keep_pushed_event(pending, message.event);
    keep_pushed_event(pending, message.event);
    const QuakeEventList emsc =
        merge_pushed_events({}, pending, -INFINITY, message.event.time_dt.value_or(0));
    const QuakeEventList merged = merge_agency_lists(emsc, emsc, emsc);
    for (const QuakeEvent& e : merged) {
        (void)format_time_utc(e.time_dt);
        (void)build_map_url(e.lat, e.lon);
        (void)fixed_text(e.mag, 1);
        (void)csv_record(quake_log_fields(e, QStringLiteral("auto_alert"), QDateTime::fromSecsSinceEpoch(0)));
    }
    return 0;
}
