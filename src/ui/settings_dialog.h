#pragma once

#include "catalogue/display_units.h"
#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "monitoring/quiet_hours.h"
#include "platform/autostart_entry.h"

#include <QDialog>
#include <QPointer>
#include <optional>
#include <variant>

class QCheckBox;
class QComboBox;
class QTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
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
 * entry exists; Apply writes or removes it, and Close leaves it as it is. The dialog asks for all of it by
 * signal; without a parent it asks for nothing.
 */
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(QWidget* parent, double opacity, int interval_sec, double min_mag,
                   bool realtime_stream = true, const std::optional<GeoPoint>& home = std::nullopt,
                   const DisplayUnits& units = {}, const QuietHours& quiet_hours = {},
                   bool one_alert_per_quake = true, const FeelAlert& feel_alert = {},
                   bool tsunami_messages = true, bool quiet_aftershocks = true);

    // Returns the windows to the last applied opacity, then closes.
    void reject() override;

signals:
    // The windows' shared opacity should become `opacity` (slider moves, and Close after them).
    void opacity_changed(double opacity);
    // Apply, when the home fields hold a home or nothing: the values to apply, save and poll with;
    // `home` is absent when both fields are empty.
    // Apply, just before `apply_requested`: how times and distances show, the quiet hours and the
    // alert on quakes that may be felt at home.
    void preferences_requested(const varnholt::DisplayUnits& units, const varnholt::QuietHours& quiet_hours,
                               const varnholt::FeelAlert& feel_alert);
    // Apply, just before `apply_requested`: whether a quake is alerted once, at its first report,
    // and whether the small aftershocks of an alerted quake are counted rather than alerted.
    void alerting_requested(bool one_alert_per_quake, bool quiet_aftershocks);
    // Apply, just before `apply_requested`: whether the tsunami warning centres' feeds are polled.
    void tsunami_requested(bool tsunami_messages);
    void apply_requested(double opacity, int interval_sec, double min_mag, bool realtime_stream,
                         const std::optional<varnholt::GeoPoint>& home);

private:
    friend class TestSettingsDialog;

    // Shows the slider's opacity on the dialog and asks the same of the other windows.
    void _live_opacity(int value);
    void _apply();
    // The home the fields hold: a place, none (both empty), or the message that refuses them.
    std::variant<std::optional<GeoPoint>, QString> _home_from_fields() const;
    // Makes the autostart entry match the check box; a failure is reported and the check box
    // shows again what is on disk.
    void _apply_start_at_login();

    // "General" (the window and detection), "Home", "Desktop" (display, night, login).
    QTabWidget* pages = nullptr;
    QWidget* general_page = nullptr;
    QWidget* home_page = nullptr;
    QWidget* desktop_page = nullptr;
    QSlider* opacity_slider = nullptr;
    QLabel* opacity_value_lbl = nullptr;
    QSpinBox* interval_spin = nullptr;
    QDoubleSpinBox* min_mag_spin = nullptr;
    QLineEdit* home_lat_edit = nullptr;
    QLineEdit* home_lon_edit = nullptr;
    QPushButton* clear_home_btn = nullptr;
    QLabel* home_error_lbl = nullptr;
    QCheckBox* feel_alert_cb = nullptr;
    // Levels II to VI, in that order.
    QComboBox* feel_level_combo = nullptr;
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
