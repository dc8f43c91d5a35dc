#pragma once

#include <QString>
#include <QTime>
#include <optional>

namespace varnholt {

// Hours of the night in which new alerts make no noise: from `from_minute` up to, not including,
// `to_minute`, both counted from midnight of the local clock; a span whose end comes before its
// start runs across midnight. Equal ends make an empty span.
struct QuietHours
{
    bool enabled = false;
    int from_minute = 23 * 60;
    int to_minute = 7 * 60;

    bool operator==(const QuietHours&) const = default;
};

// How an alert reaches the user.
enum class AlertLoudness
{
    // Ding, and a popup that flashes and takes the focus.
    Full,
    // No sound; the popup shows steady, without taking the focus. Log, table, map and balloon as
    // always.
    Quiet,
};

// At and above these an alert is never quieted: a quake of M 7, or one expected to be felt at
// home at intensity V, may call for action at any hour.
inline constexpr double QUIET_HOURS_OVERRIDE_MAG = 7.0;
inline constexpr int QUIET_HOURS_OVERRIDE_LEVEL = 5;

// Whether the local clock time `clock` lies inside the quiet hours; never while they are off.
bool in_quiet_hours(const QuietHours& quiet, QTime clock);

// The loudness of a new alert at `clock` for a quake of `mag`, with the intensity expected at
// home when that is known.
AlertLoudness alert_loudness(const QuietHours& quiet, QTime clock, std::optional<double> mag,
                             std::optional<int> expected_level = std::nullopt);

// "quiet until 07:00" inside the quiet hours, else empty.
QString quiet_hours_text(const QuietHours& quiet, QTime clock);

// "07:00" for a minute of the day.
QString clock_text(int minute_of_day);

} // namespace varnholt
