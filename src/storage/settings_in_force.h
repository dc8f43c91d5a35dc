#pragma once

#include "catalogue/display_units.h"
#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "monitoring/quiet_hours.h"
#include "storage/app_settings.h"

#include <QString>
#include <optional>

namespace varnholt {

class Monitor;

/**
 * The settings in force while the program runs, read from the settings file at start and written
 * back whole whenever the window asks.
 *
 * The monitor's part (threshold, real-time stream, one alert per quake, quiet aftershocks, the home
 * and the rule for quakes that may be felt there) is put in force in the `Monitor` and read back from it when
 * saving, so whatever the monitor holds is what the file gets; how times and distances show is the
 * process-wide `display_units()`. Every value taken in is held to the limits of the settings file;
 * the window learns from the return values what it has to show anew.
 */
class SettingsInForce
{
public:
    // Height of the main window's map until the user drags the splitter, which starts the window this
    // much taller than the table alone needs; not written while unmoved.
    static constexpr int DEFAULT_MAP_HEIGHT = 260;

    // Holds the defaults until `load`; `monitor` must outlive this.
    SettingsInForce(QString path, Monitor& monitor);

    // Reads the settings file and puts its values in force, the monitor's and the display's too.
    void load();
    // Writes every setting in force to the file: the five always, the others when not default.
    void save() const;
    // All settings in force, as `save` writes them.
    AppSettings values() const;

    double opacity() const;
    int poll_interval_sec() const;
    bool sound_enabled() const;
    bool always_on_top() const;
    // The position of the place called "Home", if there is one.
    std::optional<GeoPoint> home() const;
    const PlaceList& places() const;
    int map_height() const;
    const QuietHours& quiet_hours() const;
    // The rule for quakes felt at Home, or the one kept for a Home to come.
    FeelAlert feel_alert() const;
    // The home with the rule for quakes that may be felt there, as the monitor has it.
    NearbyWatch nearby_watch() const;

    // Returns the opacity in force: `opacity` held to 0.5 to 1.0.
    double set_opacity(double opacity);
    // The settings dialog's Apply, held to the limits; an absent threshold or stream switch stays as
    // it is. Returns whether the poll interval changed.
    bool apply(int interval_sec, std::optional<double> min_mag, std::optional<bool> realtime_stream);
    // How times and distances show, the quiet hours and the rule for quakes felt at home.
    void apply_preferences(const DisplayUnits& units, const QuietHours& quiet_hours,
                           const FeelAlert& feel_alert);
    // Moves, adds (first in the list, with the rule for felt quakes in force) or removes the place
    // called "Home"; no new Home once the list is full.
    void set_home(const std::optional<GeoPoint>& home);
    // Puts a new list of places in force, names trimmed; refused with the reason, in words, when
    // `place_list_problem` finds one, and the places in force stay.
    QString set_places(const PlaceList& places);
    void set_always_on_top(bool on);
    void set_sound_enabled(bool on);
    void set_map_height(int height);

private:
    const QString _path;
    Monitor& _monitor;

    double _opacity = DEFAULT_SETTINGS.opacity;
    int _update_interval_sec = DEFAULT_SETTINGS.poll_interval_sec;
    bool _sound_enabled = DEFAULT_SETTINGS.sound_enabled;
    bool _always_on_top = DEFAULT_SETTINGS.always_on_top;
    PlaceList _places;
    int _map_height = DEFAULT_MAP_HEIGHT;
    QuietHours _quiet_hours;
    // The rule for quakes felt at Home, kept while there is no Home for the one that comes.
    FeelAlert _feel_alert;
};

} // namespace varnholt
