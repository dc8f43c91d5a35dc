#pragma once

#include "catalogue/quake_event.h"

#include <QString>
#include <optional>

namespace varnholt {

// The three agencies that are polled.
enum class Agency
{
    Usgs,
    Emsc,
    GeoNet
};
inline constexpr Agency AGENCIES[] = {Agency::Usgs, Agency::Emsc, Agency::GeoNet};
// "USGS", "EMSC", "GeoNet".
QString agency_name(Agency agency);

// The threshold test of every list: a magnitude that is not a finite number never passes, and one
// equal to the threshold does.
bool magnitude_passes(double mag, double min_mag);

// Current UTC time as microseconds since the epoch.
UtcMicros current_utc_micros();

// The copy of a feed that an answer carried, as its freshness headers state it: when it expires on
// the local clock, and how long each copy lives.
struct CopyExpiry
{
    UtcMicros at = 0;
    UtcMicros lifetime = 0;
};

// What one agency's request came to.
struct AgencyOutcome
{
    // The whole answer was read.
    bool ok = false;
    // Why not, in a few words: "timed out", "HTTP 503", "not JSON", "unexpected answer", ...
    QString error;
    // When the request ended.
    UtcMicros at = 0;
    // The answer held as many events as the request let it list: events older than its oldest one
    // (this origin time) may have been left out.
    std::optional<UtcMicros> cut_before;
    // When the copy a whole answer carried expires; absent when the answer stated nothing usable.
    std::optional<CopyExpiry> copy{};
};

} // namespace varnholt
