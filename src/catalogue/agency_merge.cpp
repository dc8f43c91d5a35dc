#include "catalogue/agency_merge.h"

#include "catalogue/event_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace varnholt {

void sort_newest_first(QuakeEventList& events)
{
    std::stable_sort(events.begin(), events.end(), [](const QuakeEvent& a, const QuakeEvent& b) {
        return a.time_ms.value_or(0) > b.time_ms.value_or(0);
    });
}

bool _events_likely_same(const QuakeEvent& a, const QuakeEvent& b, double time_tol_sec, double dist_tol_km)
{
    if (!a.time_dt || !b.time_dt)
        return false;
    const double dt_sec = static_cast<double>(*a.time_dt - *b.time_dt) / 1e6;
    if (std::fabs(dt_sec) > time_tol_sec)
        return false;
    if (!a.lat || !a.lon || !b.lat || !b.lon)
        return false;
    // Written so that a NaN distance or magnitude difference (NaN in the feed) is "not the same".
    if (!(haversine_km(a.lat->value, a.lon->value, b.lat->value, b.lon->value) <= dist_tol_km))
        return false;
    // Magnitudes are always present on events; the tolerance is compared in double precision.
    return std::fabs(a.mag - b.mag) <= 0.8;
}

QuakeEventList merge_agency_lists(const QuakeEventList& usgs, const QuakeEventList& emsc,
                                  const QuakeEventList& geonet)
{
    QuakeEventList merged;
    std::vector<bool> usgs_matched(static_cast<size_t>(usgs.size()), false);
    std::vector<bool> emsc_matched(static_cast<size_t>(emsc.size()), false);
    // The GeoNet report is hidden in the joined one, but it is a report all the same: whoever keeps
    // track of reports must know that it has been listed.
    const auto joined = [](QuakeEvent copy, const QuakeEvent& g, const char* source) {
        copy.source = QLatin1String(source);
        copy.absorbed_ids << g.id << g.aliases << g.absorbed_ids;
        return copy;
    };
    const auto find_match = [](const QuakeEvent& g, const QuakeEventList& list) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (_events_likely_same(g, list[i]))
                return i;
        }
        return -1;
    };
    for (const QuakeEvent& g : geonet) {
        if (const qsizetype u = find_match(g, usgs); u >= 0) {
            merged.append(joined(usgs[u], g, "GeoNet+USGS"));
            usgs_matched[static_cast<size_t>(u)] = true;
        } else if (const qsizetype e = find_match(g, emsc); e >= 0) {
            merged.append(joined(emsc[e], g, "GeoNet+EMSC"));
            emsc_matched[static_cast<size_t>(e)] = true;
        } else {
            merged.append(g);
        }
    }
    for (qsizetype i = 0; i < usgs.size(); ++i) {
        if (!usgs_matched[static_cast<size_t>(i)])
            merged.append(usgs[i]);
    }
    for (qsizetype i = 0; i < emsc.size(); ++i) {
        if (!emsc_matched[static_cast<size_t>(i)])
            merged.append(emsc[i]);
    }
    sort_newest_first(merged);
    return merged;
}

} // namespace varnholt
