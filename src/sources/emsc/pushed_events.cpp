#include "sources/emsc/pushed_events.h"

#include "catalogue/agency.h"
#include "sources/emsc/emsc_feed.h"

#include <QSet>
#include <algorithm>

namespace varnholt {

void keep_pushed_event(QuakeEventList& pending, const QuakeEvent& event)
{
    for (QuakeEvent& kept : pending) {
        if (kept.id == event.id) {
            kept = event;
            return;
        }
    }
    pending.append(event);
}

QuakeEventList merge_pushed_events(const QuakeEventList& emsc_answer, QuakeEventList& pending, double min_mag,
                                   UtcMicros now)
{
    // The poll skips a magnitude below the threshold the same way.
    return merge_pushed_events(
        emsc_answer, pending,
        [min_mag](const QuakeEvent& event) { return magnitude_passes(event.mag, min_mag); }, now);
}

QuakeEventList merge_pushed_events(const QuakeEventList& emsc_answer, QuakeEventList& pending,
                                   const std::function<bool(const QuakeEvent&)>& listable, UtcMicros now)
{
    QSet<QString> answered;
    for (const QuakeEvent& event : emsc_answer)
        answered.insert(event.id);
    const auto expired = [&](const QuakeEvent& event) {
        return answered.contains(event.id) || !event.time_dt || *event.time_dt < now - EMSC_WINDOW_US ||
               !listable(event);
    };
    pending.erase(std::remove_if(pending.begin(), pending.end(), expired), pending.end());

    QuakeEventList merged = emsc_answer;
    for (const QuakeEvent& event : pending) {
        // Before the first listed event that is older, so the answer's own order stays as it is.
        const auto older = std::find_if(merged.begin(), merged.end(), [&](const QuakeEvent& listed) {
            return listed.time_ms.value_or(0) < event.time_ms.value_or(0);
        });
        merged.insert(older, event);
    }
    return merged;
}

} // namespace varnholt
