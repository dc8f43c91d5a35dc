#include "storage/settings_in_force.h"

#include "monitoring/monitor.h"

#include <algorithm>
#include <utility>

namespace varnholt {

SettingsInForce::SettingsInForce(QString path, Monitor& monitor) : _path(std::move(path)), _monitor(monitor)
{
}

void SettingsInForce::load()
{
    const AppSettings settings = load_settings(_path);
    _opacity = settings.opacity;
    _update_interval_sec = settings.poll_interval_sec;
    _monitor.set_min_mag(settings.min_mag);
    _sound_enabled = settings.sound_enabled;
    _always_on_top = settings.always_on_top;
    _places = settings_places(settings);
    _map_height = settings.map_height.value_or(DEFAULT_MAP_HEIGHT);
    _monitor.set_realtime_stream(settings.realtime_stream);
    _monitor.set_one_alert_per_quake(settings.one_alert_per_quake);
    _monitor.set_tsunami_messages(settings.tsunami_messages);
    _monitor.set_quiet_aftershocks(settings.quiet_aftershocks);
    set_display_units(settings.display);
    _quiet_hours = settings.quiet_hours;
    _feel_alert = settings.feel_alert;
    _monitor.set_nearby_watch(nearby_watch());
}

void SettingsInForce::save() const
{
    save_settings(values(), _path);
}

AppSettings SettingsInForce::values() const
{
    const std::optional<int> map_height =
        _map_height != DEFAULT_MAP_HEIGHT ? std::optional<int>(_map_height) : std::nullopt;
    AppSettings settings{.opacity = _opacity,
                         .poll_interval_sec = _update_interval_sec,
                         .min_mag = _monitor.min_mag(),
                         .always_on_top = _always_on_top,
                         .sound_enabled = _sound_enabled,
                         .map_height = map_height,
                         .realtime_stream = _monitor.realtime_stream(),
                         .one_alert_per_quake = _monitor.one_alert_per_quake(),
                         .display = display_units(),
                         .quiet_hours = _quiet_hours,
                         .feel_alert = _feel_alert,
                         .tsunami_messages = _monitor.tsunami_messages(),
                         .quiet_aftershocks = _monitor.quiet_aftershocks()};
    set_settings_places(settings, _places, _feel_alert);
    return settings;
}

double SettingsInForce::opacity() const
{
    return _opacity;
}

int SettingsInForce::poll_interval_sec() const
{
    return _update_interval_sec;
}

bool SettingsInForce::sound_enabled() const
{
    return _sound_enabled;
}

bool SettingsInForce::always_on_top() const
{
    return _always_on_top;
}

std::optional<GeoPoint> SettingsInForce::home() const
{
    const Place* home = find_home(_places);
    return home ? std::optional<GeoPoint>(home->point) : std::nullopt;
}

const PlaceList& SettingsInForce::places() const
{
    return _places;
}

QString SettingsInForce::set_places(const PlaceList& places)
{
    QString problem = place_list_problem(places);
    if (!problem.isEmpty())
        return problem;
    _places = places;
    for (Place& place : _places)
        place.name = place.name.trimmed();
    _monitor.set_nearby_watch(nearby_watch());
    return {};
}

int SettingsInForce::map_height() const
{
    return _map_height;
}

const QuietHours& SettingsInForce::quiet_hours() const
{
    return _quiet_hours;
}

FeelAlert SettingsInForce::feel_alert() const
{
    const Place* home = find_home(_places);
    return home ? home->feel : _feel_alert;
}

NearbyWatch SettingsInForce::nearby_watch() const
{
    return NearbyWatch{_places};
}

double SettingsInForce::set_opacity(double opacity)
{
    _opacity = std::clamp(opacity, OPACITY_MIN, OPACITY_MAX);
    return _opacity;
}

bool SettingsInForce::apply(int interval_sec, std::optional<double> min_mag,
                            std::optional<bool> realtime_stream)
{
    const int interval = std::clamp(interval_sec, POLL_INTERVAL_MIN_SEC, POLL_INTERVAL_MAX_SEC);
    const bool interval_changed = interval != _update_interval_sec;
    _update_interval_sec = interval;
    if (min_mag)
        _monitor.set_min_mag(std::clamp(*min_mag, MIN_MAG_LOWEST, MIN_MAG_HIGHEST));
    // Only a change of the switch touches the connection.
    if (realtime_stream && *realtime_stream != _monitor.realtime_stream())
        _monitor.set_realtime_stream(*realtime_stream);
    return interval_changed;
}

void SettingsInForce::apply_preferences(const DisplayUnits& units, const QuietHours& quiet_hours,
                                        const FeelAlert& feel_alert)
{
    set_display_units(units);
    _quiet_hours = quiet_hours;
    _feel_alert = feel_alert;
    if (Place* home = find_home(_places))
        home->feel = feel_alert;
    _monitor.set_nearby_watch(nearby_watch());
}

void SettingsInForce::set_home(const std::optional<GeoPoint>& home)
{
    Place* kept = find_home(_places);
    if (!home) {
        if (kept)
            _places.removeAt(kept - _places.data());
    } else if (kept) {
        kept->point = *home;
    } else if (_places.size() < PLACES_MAX) {
        _places.prepend(home_place(*home, _feel_alert));
    }
    _monitor.set_nearby_watch(nearby_watch());
}

void SettingsInForce::set_always_on_top(bool on)
{
    _always_on_top = on;
}

void SettingsInForce::set_sound_enabled(bool on)
{
    _sound_enabled = on;
}

void SettingsInForce::set_map_height(int height)
{
    _map_height = height;
}

} // namespace varnholt
