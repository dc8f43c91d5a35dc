#pragma once

#include "catalogue/display_units.h"
#include "catalogue/quake_event.h"
#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "monitoring/quiet_hours.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnholt {

// The five user choices kept between runs, in the order the settings file lists them, and the
// choices that are written only when set: a user who never sets them keeps a file of the five.
struct AppSettings
{
    double opacity = 0.9;
    int poll_interval_sec = POLL_DEFAULT_SEC;
    double min_mag = MIN_MAG;
    bool always_on_top = true;
    bool sound_enabled = true;
    // "home_lat" and "home_lon": read only as a pair of coordinates within their ranges.
    std::optional<GeoPoint> home = std::nullopt;
    // "map_height": pixels of the main window's map above the events table.
    std::optional<int> map_height = std::nullopt;
    // The EMSC real-time stream. Not one of the five: the file names it only when it is switched
    // off, so the file of a user who never touches it stays exactly as it was.
    bool realtime_stream = true;
    // "one_alert_per_quake": false only when switched off: later reports of an alerted quake by
    // other agencies then alert again.
    bool one_alert_per_quake = true;
    // "time_display": "local" and "distance_unit": "miles", each only when chosen.
    DisplayUnits display{};
    // "quiet_hours": true while on, "quiet_from"/"quiet_to" ("HH:MM") only when moved from
    // 23:00 and 07:00.
    QuietHours quiet_hours{};
    // "feel_alert": false while off, "feel_alert_level" only when moved from III.
    FeelAlert feel_alert{};
    // "tsunami_messages": false only when the warning centres' feeds are not polled.
    bool tsunami_messages = true;
    // "quiet_aftershocks": false only when the small aftershocks of an alerted quake alert each.
    bool quiet_aftershocks = true;
    // "places": the places watched, written only when the home keys above cannot say them (more than
    // one place, or one that is not "Home" or has a regional rule); "home_lat", "home_lon" and the
    // rule for felt quakes then hold the first place, so that earlier versions keep a home.
    std::optional<PlaceList> places = std::nullopt;

    bool operator==(const AppSettings&) const = default;
};

inline const AppSettings DEFAULT_SETTINGS{};

// Limits forced on every value read from the file (both ends included).
inline constexpr double OPACITY_MIN = 0.5;
inline constexpr double OPACITY_MAX = 1.0;
inline constexpr int POLL_INTERVAL_MIN_SEC = 15;
inline constexpr int POLL_INTERVAL_MAX_SEC = 9999;
inline constexpr double MIN_MAG_LOWEST = 0.0;
inline constexpr double MIN_MAG_HIGHEST = 12.0;
inline constexpr int MAP_HEIGHT_MAX = 4000;

// A home needs both coordinates, finite, latitude -90 to 90 and longitude -180 to 180.
bool valid_home(double lat, double lon);

// The places the settings stand for: the "places" list when the file has one, else the home with its
// rule for felt quakes as the one place "Home", else none.
PlaceList settings_places(const AppSettings& settings);

// Puts `places` into `settings` as the file keeps them: with the home keys alone when they can say
// them, so that a file of one home stays as earlier versions wrote it. `feel_alert` is the rule kept
// while there is no place.
void set_settings_places(AppSettings& settings, const PlaceList& places, const FeelAlert& feel_alert);

// Reads the settings file at `path`. Never fails: a missing, unreadable or invalid file gives the
// defaults, a single unusable value its own default, and every value comes back within its limits.
AppSettings load_settings(const QString& path);

// The settings held in the bytes of a settings file, with the same fallbacks and limits.
AppSettings settings_from_bytes(const QByteArray& bytes);

// Replaces the settings file at `path` with all five values and the optional ones that are set,
// creating its folder when missing. The old file is replaced only once the new one is completely on
// disk. Failures are silent.
void save_settings(const AppSettings& settings, const QString& path);

// The exact file text for `settings`, lines ended by `line_end`.
QByteArray settings_json_text(const AppSettings& settings, const char* line_end);

} // namespace varnholt
