#pragma once

#include "catalogue/quake_event.h"

namespace varnholt {

// Newest first by `time_ms` (absent counts as 0), stable.
void sort_newest_first(QuakeEventList& events);

bool _events_likely_same(const QuakeEvent& a, const QuakeEvent& b, double time_tol_sec = 90.0,
                         double dist_tol_km = 80.0);

// Joins each GeoNet event with a matching USGS (else EMSC) event; newest first. The joined event
// keeps the GeoNet report's identifiers in `absorbed_ids`.
QuakeEventList merge_agency_lists(const QuakeEventList& usgs, const QuakeEventList& emsc,
                                  const QuakeEventList& geonet);

} // namespace varnholt
