#pragma once

#include "catalogue/display_units.h"
#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "monitoring/quiet_hours.h"
#include "platform/autostart_entry.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace varnholt {

/**
 * Opacity, poll interval and minimum magnitude of the main window `parent`. The opacity follows the
 * slider at once; Apply hands all three to the main window, which saves them and polls; Close takes
 * back slider moves made since the last Apply. A control the user left as it was applies the value
 * it was given, even one beyond its range or decimals. "Start at login" shows whether the login autostart
 * entry exists; Apply writes or removes it, and Close leaves it as it is. The places are edited as a
 * list and handed over whole; a place left as it was goes back exactly as it was given. The dialog
 * asks for all of it by signal; without a parent it asks for nothing.
 */
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // `feel_alert` is the rule for felt quakes that a place added here starts with.
    SettingsDialog(QWidget* parent, double opacity, int interval_sec, double min_mag,
                   bool realtime_stream = true, const PlaceList& places = {}, const DisplayUnits& units = {},
                   const QuietHours& quiet_hours = {}, bool one_alert_per_quake = true,
                   const FeelAlert& feel_alert = {}, bool tsunami_messages = true,
                   bool quiet_aftershocks = true);

    // Returns the windows to the last applied opacity, then closes.
    void reject() override;
    // The places handed over by `places_requested` cannot be kept, for `reason`: the message shows
    // on the places' page and the rest of that Apply is not asked for. The edits stay.
    void refuse_places(const QString& reason);

signals:
    // The windows' shared opacity should become `opacity` (slider moves, and Close after them).
    void opacity_changed(double opacity);
    // Apply, first of all: the places as edited, whole. The receiver answers a list it cannot keep
    // with `refuse_places`, and nothing more is asked for.
    void places_requested(const varnholt::PlaceList& places);
    // Apply, just before `apply_requested`: how times and distances show and the quiet hours.
    void preferences_requested(const varnholt::DisplayUnits& units, const varnholt::QuietHours& quiet_hours);
    // Apply, just before `apply_requested`: whether a quake is alerted once, at its first report,
    // and whether the small aftershocks of an alerted quake are counted rather than alerted.
    void alerting_requested(bool one_alert_per_quake, bool quiet_aftershocks);
    // Apply, just before `apply_requested`: whether the tsunami warning centres' feeds are polled.
    void tsunami_requested(bool tsunami_messages);
    // Apply, last: the values to apply, save and poll with.
    void apply_requested(double opacity, int interval_sec, double min_mag, bool realtime_stream);

private:
    friend class TestSettingsDialog;

    // Shows the slider's opacity on the dialog and asks the same of the other windows.
    void _live_opacity(int value);
    void _apply();
    // Fills the place fields from the place in `row` of the list; empty and disabled without one.
    void _show_place(int row);
    // Changes the selected place, if there is one, the way the user just changed its fields.
    void _edit_place(const std::function<void(Place&)>& edit);
    // A new place at the end of the list, selected, its name ready to be typed over.
    void _add_place();
    void _remove_place();
    // Makes the autostart entry match the check box; a failure is reported and the check box
    // shows again what is on disk.
    void _apply_start_at_login();

    // "General" (the window and detection), "Places", "Desktop" (display, night, login).
    QTabWidget* pages = nullptr;
    QWidget* general_page = nullptr;
    QWidget* places_page = nullptr;
    QWidget* desktop_page = nullptr;
    QSlider* opacity_slider = nullptr;
    QLabel* opacity_value_lbl = nullptr;
    QSpinBox* interval_spin = nullptr;
    QDoubleSpinBox* min_mag_spin = nullptr;
    // One row per place of `_places`, in its order.
    QListWidget* places_list = nullptr;
    QPushButton* add_place_btn = nullptr;
    QPushButton* remove_place_btn = nullptr;
    // The fields of the place selected in the list.
    QLineEdit* place_name_edit = nullptr;
    QDoubleSpinBox* place_lat_spin = nullptr;
    QDoubleSpinBox* place_lon_spin = nullptr;
    QCheckBox* feel_alert_cb = nullptr;
    // Levels II to VI, in that order.
    QComboBox* feel_level_combo = nullptr;
    QCheckBox* region_cb = nullptr;
    QDoubleSpinBox* region_mag_spin = nullptr;
    QSpinBox* region_radius_spin = nullptr;
    QLabel* places_error_lbl = nullptr;
    QCheckBox* start_at_login_cb = nullptr;
    // The login autostart entry of the running program.
    AutostartEntry _autostart;
    QCheckBox* realtime_cb = nullptr;
    QCheckBox* one_alert_cb = nullptr;
    QCheckBox* tsunami_cb = nullptr;
    QCheckBox* quiet_aftershocks_cb = nullptr;
    QComboBox* times_combo = nullptr;
    QComboBox* distances_combo = nullptr;
    QCheckBox* quiet_hours_cb = nullptr;
    QTimeEdit* quiet_from_edit = nullptr;
    QTimeEdit* quiet_to_edit = nullptr;
    QPointer<QWidget> _parent;
    double _applied_opacity = 0.0;
    // The places as edited. A field changes its place only when the user changes the field, so that
    // a place left alone keeps the decimals and values that the fields cannot show.
    PlaceList _places;
    // The rule for felt quakes that a new place starts with.
    FeelAlert _new_place_feel;
    // The values last given or applied and what the controls showed of them: the controls cover
    // less than the settings file allows, so a control left as it was hands back its value as it
    // was, not as shown.
    struct Kept
    {
        int opacity_percent = 0;
        double opacity = 0.0;
        int shown_interval_sec = 0;
        int interval_sec = 0;
        double shown_min_mag = 0.0;
        double min_mag = 0.0;
    };
    Kept _kept;
};

} // namespace varnholt
