#include "monitoring/tsunami_matching.h"

#include "catalogue/event_helpers.h"

#include <cmath>
#include <tuple>

namespace varnholt {

namespace {

// Magnitudes are written with one decimal, and 7.9 - 7.1 is a hair above 0.8 in binary.
constexpr double MAGNITUDE_SLACK = 1e-9;

std::optional<UtcMicros> origin_of(const QuakeEvent& quake)
{
    if (quake.time_dt)
        return quake.time_dt;
    // Beyond the years 1 to 9999 a millisecond count is not a time (and would overflow).
    if (quake.time_ms && *quake.time_ms > -70'000'000'000'000 && *quake.time_ms < 260'000'000'000'000)
        return *quake.time_ms * 1000;
    return std::nullopt;
}

} // namespace

std::optional<QString> match_tsunami_message(const TsunamiMessage& message, const QuakeEventList& quakes)
{
    if (!message.lat || !message.lon || !message.magnitude)
        return std::nullopt;
    std::optional<std::tuple<UtcMicros, double, QString>> best;
    for (const QuakeEvent& quake : quakes) {
        const std::optional<UtcMicros> origin = origin_of(quake);
        if (!origin || !quake.lat || !quake.lon || !std::isfinite(quake.mag))
            continue;
        const UtcMicros before = message.issue_time - *origin;
        if (before < 0 || before > TSUNAMI_MATCH_WINDOW_MICROS)
            continue;
        if (std::fabs(quake.mag - *message.magnitude) > TSUNAMI_MATCH_MAGNITUDE_DIFFERENCE + MAGNITUDE_SLACK)
            continue;
        const double km = haversine_km(*message.lat, *message.lon, quake.lat->value, quake.lon->value);
        if (!(km <= TSUNAMI_MATCH_RADIUS_KM))
            continue;
        const std::tuple<UtcMicros, double, QString> candidate{before, km, quake.id};
        if (!best || candidate < *best)
            best = candidate;
    }
    if (!best)
        return std::nullopt;
    return std::get<2>(*best);
}

} // namespace varnholt
