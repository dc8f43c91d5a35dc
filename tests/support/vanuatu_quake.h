#pragma once

#include "catalogue/event_helpers.h"
#include "catalogue/quake_event.h"

namespace varnholt::test {

// USGS's report of the M6.5 Vanuatu quake of 2026-11-23, the quake of the recorded tsunami
// messages in tests/data.
inline QuakeEvent vanuatu_quake()
{
    QuakeEvent e;
    e.id = QStringLiteral("usgs:us7000vanu");
    e.raw_id = QStringLiteral("us7000vanu");
    e.source = QStringLiteral("USGS");
    e.mag = 6.5;
    e.place = QStringLiteral("Vanuatu Islands region");
    e.time_dt = *_parse_iso_to_dt(QStringLiteral("2026-11-23T02:40:57Z"));
    e.time_ms = *e.time_dt / 1000;
    e.lat = FeedNumber{-13.546, false};
    e.lon = FeedNumber{172.279, false};
    e.depth_km = FeedNumber{10.0, false};
    return e;
}

} // namespace varnholt::test
