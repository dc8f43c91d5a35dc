#pragma once

#include "catalogue/quake_event.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace varnholt {

// An alerted quake from this magnitude on has aftershocks: smaller quakes near home after it are
// then counted rather than alerted one by one.
inline constexpr double MAINSHOCK_MIN_MAG = 5.5;
// The zone's radius never falls below this, whatever the magnitude: epicentres are located to a
// few kilometres, and a small mainshock's own rupture is shorter than that uncertainty.
inline constexpr double AFTERSHOCK_ZONE_MIN_KM = 20.0;
// How long after the mainshock's origin its zone holds aftershocks.
inline constexpr std::int64_t AFTERSHOCK_WINDOW_US = 7LL * 24 * 3600 * 1'000'000;
// An aftershock at least this close below the mainshock's magnitude alerts all the same.
inline constexpr double AFTERSHOCK_ALERT_MAG_GAP = 1.5;
// An aftershock expected to shake home this hard alerts all the same.
inline constexpr int AFTERSHOCK_ALERT_LEVEL = 5;

// The subsurface rupture length of a quake of moment magnitude `mag` in km, for all slip types:
// log10(RLD) = -2.44 + 0.59 M (Wells & Coppersmith 1994, Table 2A). The subsurface length is the
// fault that slipped, where the aftershocks are; many large quakes (offshore ones above all) break
// no surface at all, and its regression covers M 4.8 to 8.1, the mainshocks' range from 5.5 on.
double rupture_length_km(double mag);

// The radius around the mainshock's epicentre that holds its aftershocks: twice its rupture
// length, at least `AFTERSHOCK_ZONE_MIN_KM`.
double aftershock_zone_km(double mag);

// Whether an alerted quake has an aftershock zone: a finite magnitude of `MAINSHOCK_MIN_MAG` or
// more, an origin time and an epicentre.
bool can_have_aftershocks(const QuakeEvent& quake);

// Whether `quake` is an aftershock of `mainshock`: its origin after the mainshock's and at most
// `AFTERSHOCK_WINDOW_US` later, its epicentre within the zone's radius. False when either lacks an
// origin time or an epicentre, or the mainshock has no zone.
bool in_aftershock_zone(const QuakeEvent& mainshock, const QuakeEvent& quake);

// Whether an aftershock that only a rule about home (or a place) would alert still alerts: its
// magnitude within `AFTERSHOCK_ALERT_MAG_GAP` below the mainshock's (or above it), or the strongest
// level expected where the rule looks reaching `AFTERSHOCK_ALERT_LEVEL`.
bool aftershock_alerts(double mainshock_mag, double mag, std::optional<int> strongest_level);

// The mainshock and the aftershocks counted since it: "M 7.1 Kahramanmaraş · 37 aftershocks since",
// "… · 1 aftershock since".
QString aftershock_tally_text(const QuakeEvent& mainshock, int count);

} // namespace varnholt
