#pragma once

#include "catalogue/quake_event.h"
#include "sources/tsunami/tsunami_message.h"

#include <optional>

namespace varnholt {

inline constexpr double TSUNAMI_MATCH_RADIUS_KM = 150.0;
inline constexpr UtcMicros TSUNAMI_MATCH_WINDOW_MICROS = 90LL * 60 * 1'000'000;
inline constexpr double TSUNAMI_MATCH_MAGNITUDE_DIFFERENCE = 0.8;

// The identifier of the listed quake a message is about: the quake within TSUNAMI_MATCH_RADIUS_KM
// of the message's epicentre whose origin lies 0 to 90 minutes before the message's issue time
// and whose magnitude differs by at most 0.8 from the preliminary one. When several fit, the
// nearest in time to the issue time, then the nearest in distance, then the smallest identifier.
// Absent when none fits, or when the message lacks an epicentre or a magnitude. A quake without a
// position or an origin time never fits.
std::optional<QString> match_tsunami_message(const TsunamiMessage& message, const QuakeEventList& quakes);

} // namespace varnholt
