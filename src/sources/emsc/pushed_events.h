#pragma once

#include "catalogue/quake_event.h"

#include <functional>

namespace varnholt {

// Keeps a pushed event among the pending ones; a newer copy replaces the one with the same id.
void keep_pushed_event(QuakeEventList& pending, const QuakeEvent& event);

// The EMSC list of a cycle: the EMSC answer, plus each pending pushed event at or above `min_mag`
// that the answer does not hold (by id), placed by time without reordering the answer. Pending
// events leave `pending` once the answer holds them (the answer's copy wins), once their origin
// lies before the query's window, or when they fall below `min_mag`.
QuakeEventList merge_pushed_events(const QuakeEventList& emsc_answer, QuakeEventList& pending, double min_mag,
                                   UtcMicros now);
// The same, with pending events kept while `listable` holds for them instead of the threshold.
QuakeEventList merge_pushed_events(const QuakeEventList& emsc_answer, QuakeEventList& pending,
                                   const std::function<bool(const QuakeEvent&)>& listable, UtcMicros now);

} // namespace varnholt
