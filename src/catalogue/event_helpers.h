#pragma once

#include "catalogue/quake_event.h"
#include "geo/geo_point.h"
#include "geo/great_circle.h"

#include <QString>
#include <optional>

namespace varnholt {

// Millisecond count to an instant, rounded to the nearest microsecond; absent for absent input,
// non-finite values and instants outside the years 1 to 9999.
std::optional<UtcMicros> ms_to_dt(std::optional<double> ms);

// ISO 8601 "date T time [.fraction] [offset]" to UTC; "Z" means +00:00, no offset means UTC, the
// fraction is cut to microseconds. Absent for empty or unparsable text.
std::optional<UtcMicros> _parse_iso_to_dt(const QString& text);

// "%Y-%m-%d %H:%M:%S UTC" with the fraction dropped; "-" when absent.
QString format_time_utc(std::optional<UtcMicros> dt);
// The same for a millisecond count (through ms_to_dt).
QString format_time_utc_ms(std::optional<double> ms);
// An event's time as every display shows it: `time_dt`, else `time_ms`.
QString format_event_time(const QuakeEvent& event);

// UTC instant formatted with a strftime-like pattern of %Y %m %d %H %M %S (no other escapes).
QString format_utc(UtcMicros dt, const QString& pattern);

// Number text of a feed value: whole USGS values without decimals, all others by number_text.
QString feed_number_text(const FeedNumber& number);

// Web-map link of an epicentre; the USGS map page when a coordinate is absent.
QString build_map_url(const std::optional<FeedNumber>& lat, const std::optional<FeedNumber>& lon);

// The epicentre of an event; absent unless both coordinates are there and finite, since feeds can
// carry NaN or Infinity and no distance, bearing or pixel can be made of those.
std::optional<GeoPoint> event_point(const QuakeEvent& event);

} // namespace varnholt
