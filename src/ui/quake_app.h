#pragma once

#include "catalogue/quake_event.h"
#include "geo/geo_point.h"
#include "lifecycle/cleanup_helper.h"
#include "monitoring/alert_rules.h"
#include "monitoring/monitor.h"
#include "sources/emsc/emsc_push_message.h"
#include "storage/app_paths.h"
#include "storage/settings_in_force.h"
#include "ui/alert_sounds.h"
#include "ui/events_table.h"
#include "ui/map_canvas.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QEvent;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;

namespace varnholt {

class QuakeTray;
class EventDetailDialog;
class HealthLine;
class HttpClient;
class LandOutlines;
class QuakeAlertWindow;
class QuakeHistoryWindow;
class SettingsDialog;
class SummaryLabels;
class WorldMapWidget;

/**
 * The main window: the summary labels, the events table, the map and the visible half of the
 * alert sequence.
 *
 * The monitoring itself, and every decision about what to alert, is the `Monitor`'s; the window
 * shows the list it hands over (`_show_list`) and runs the alert sequence for the events it
 * alerts. A cycle is started by "Check Now", the constructor and the settings; the poll timer
 * marks the user's interval, on which the agencies whose answers state no freshness are asked (the
 * others are asked by the monitor when their copy expires).
 */
class QuakeApp : public QWidget
{
    Q_OBJECT

public:
    // Builds the window hidden and starts the first cycle; the caller shows it. Files are read and
    // written in the folders of `paths`; `sound_output` replaces the real sound output when given.
    QuakeApp(HttpClient& http, AppPaths paths, SoundOutput sound_output = {}, QWidget* parent = nullptr);
    // Deletes the alert popup and the history window, which have no Qt parent, unless the shutdown
    // already took them down.
    ~QuakeApp() override;

    // Starts one monitoring cycle, or one more after the cycle running now.
    void update_quakes();

    // The shared window opacity, clamped to 0.5 to 1.0; the alert popup always stays opaque.
    void apply_opacity(double opacity);
    // Applies the settings dialog's values, saves the settings and runs a cycle at once; the poll
    // timer is restarted only when the interval changes. An absent threshold or stream switch stays
    // as it is; switching the real-time stream off drops its connection at once.
    void apply_settings(double opacity, int interval_sec, std::optional<double> min_mag,
                        std::optional<bool> realtime_stream = std::nullopt);
    // The ding of the magnitude's band, when alert sounds are on.
    void play_alert_sound(std::optional<double> mag);

    // Actions of the buttons and check boxes.
    void open_quake_log();
    void toggle_history();
    void open_settings();
    void open_about();
    void toggle_always_on_top(bool checked);
    void show_current_event();

    // Tray icon and window behaviour.
    void show_from_tray();
    // Closes the main window, which ends the program; also while it is hidden in the tray.
    void quit_app();

protected:
    // Minimizing hides the window to the tray, where the desktop has one.
    void changeEvent(QEvent* event) override;
    // The shutdown sequence: saves the settings, stops everything that could still fire, takes down
    // the popup, the history window and the tray, and quits the event loop. Runs once.
    void closeEvent(QCloseEvent* event) override;

signals:
    // Emitted once the last agency of a cycle has been shown.
    void cycle_applied();
    // The new events of a cycle, newest first, as they go to the alert sequence.
    void new_events_detected(const QuakeEventList& events);
    // A message of the real-time stream has been handled (alerted, kept or ignored).
    void push_handled(const PushMessage& message);
    // A tray balloon handed to the desktop.
    void balloon_shown(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                       int duration_ms);

private:
    friend class TestQuakeApp;
    friend class TestQuakeAppAlerts;
    friend class TestShutdown;
    friend class TestEventDetailDialog;
    friend class TestSettingsDialog;
    friend class BenchStartup;
    friend class BenchPushLatency;
    friend class BenchMonitor;
    friend class TestQuakeAppPush;

    // Steps of the construction, in the order the constructor takes them.
    void _load_app_icon();
    void _load_sounds(SoundOutput sound_output);
    void _create_labels();
    void _create_buttons();
    void _create_events_table();
    void _create_world_map();
    void _create_selection_buttons();
    void _create_layout();
    void _create_windows();
    void _create_tray();
    void _start_monitoring();

    // The other windows' requests, connected here and nowhere else.
    void _connect_dialog(SettingsDialog& dialog);
    void _connect_dialog(EventDetailDialog& dialog);

    // The health line and the tray's quiet-hours text as they stand now.
    void _show_health();

    // Shows the monitor's list: table, map, labels and status; `seeded` when the answer that
    // brought it made its agency's events known.
    void _show_list(const QuakeEventList& events, double min_mag, bool seeded);
    // The event of the selected row; absent without a selected row inside `_last_events` (a row
    // that is only current, as after tabbing into the table, is not chosen).
    std::optional<QuakeEvent> _selected_event() const;
    // Stops the poll timer and drops the cycle in flight: no cycle is applied after this.
    void _stop_monitoring();
    // Writes all five settings as they are in force now, and the others that are not on their default.
    void _persist_settings();
    // The home on every map and in the popup's texts; saved at once when chosen on the map.
    void _show_home(const std::optional<GeoPoint>& home);
    void _set_home_from_map(const std::optional<GeoPoint>& home);
    // The maps and the popup show the places in force, and the count label their quakes.
    void _show_places();
    // What the maps and the popup are given: the land, home and the places.
    MapContext _map_context() const;
    // Adds a place with the rule for felt quakes on; refused with the reason, in words, when the
    // list would not be kept (no name, a name taken, the list full).
    QString _add_place(GeoPoint at, const QString& name);
    // "Add place here…" from the map: asks the place's name, offering "Home" while there is none.
    void _ask_for_place(GeoPoint at);
    // Table and map select the same event, whichever of them the user clicks.
    void _on_table_selection();
    void _select_row(int row);
    void _open_detail_of_row(int row);

    // Runs the alert sequence for the events the monitor alerts, newest first.
    void _alert_new_events(const QuakeAlertList& alerts);
    // An alert raised by hand: the event's ding, then the popup; nothing is logged.
    void _alert_by_hand(const QuakeEvent& event);
    // Shows an event in the alert popup, while there is one; the caller plays the sound first.
    void _show_alert_popup(const QuakeEvent& event);
    // A tsunami message that alerts: its notification, and the popup for its quake unless another
    // quake is on screen; quiet hours do not calm it.
    void _alert_tsunami(const TsunamiAlert& alert);
    // The popup's tsunami line for the quake it shows, from the latest message about it.
    void _show_tsunami_line();
    // The popup's line of the mainshock that its quake is or follows, and the tray's lines of every
    // quake with aftershocks counted on it.
    void _show_aftershocks();
    // The detail dialog's "Tsunami" row; empty when there is nothing to say.
    QString _tsunami_row_text(const QuakeEvent& event) const;
    // The listed quakes whose latest tsunami message is a warning, advisory, watch or threat.
    QHash<QString, TsunamiCategory> _tsunami_marks(const QuakeEventList& events) const;
    // The latest tsunami message of each listed quake that has one, by quake id.
    QHash<QString, TsunamiMessage> _tsunami_of_quakes(const QuakeEventList& events) const;
    // The quakes' tsunami marks and the messages no listed quake matches, on the world map.
    void _show_tsunami_on_map();
    void _alert_selected();
    void _on_table_double_click();
    void _open_selected_detail();
    void _on_sound_toggled(bool on);
    void _test_sounds();
    void _tray_toggle_aot(bool checked);
    void _hide_to_tray();
    // Called by the history window whenever its close button hides it.
    void _on_history_closed();
    // Every message box of the main window opens here, modal over it.
    void _show_information(const QString& title, const QString& text);

    HttpClient& _http;
    const AppPaths _paths;
    QIcon app_icon;

    // The list shown and its latest event.
    QuakeEventList _last_events;
    std::optional<QuakeEvent> _latest_event;

    // The loaded alert sounds.
    AlertSounds* _sounds = nullptr;

    // The status, count, latest event and poll interval at the top, with the health line inside.
    SummaryLabels* summary_labels = nullptr;
    // Each source's state under the status, and the quiet hours while they last.
    HealthLine* health_line = nullptr;
    QPushButton* open_log_btn = nullptr;
    QPushButton* toggle_history_btn = nullptr;
    QPushButton* settings_btn = nullptr;
    QPushButton* about_btn = nullptr;
    QCheckBox* always_on_top_cb = nullptr;
    QCheckBox* sound_cb = nullptr;
    QPushButton* test_sound_btn = nullptr;
    QPushButton* force_check_btn = nullptr;
    QPushButton* show_current_btn = nullptr;
    EventsTable* events_table = nullptr;
    // The world map above the table, in a splitter with it.
    std::shared_ptr<const LandOutlines> _land;
    WorldMapWidget* world_map = nullptr;
    QSplitter* map_splitter = nullptr;
    QPushButton* detail_btn = nullptr;
    QPushButton* alert_sel_btn = nullptr;
    // The user's poll interval (`Monitor::poll_on_interval`).
    QTimer* timer = nullptr;
    // Built hidden with the window and kept for the whole run; null once it is gone.
    QPointer<QuakeHistoryWindow> history_window;

    // The alert popup, a window of its own; null once the shutdown has taken it down.
    QPointer<QuakeAlertWindow> alert_window;
    // The tray icon with its menu and balloons, a child of the window.
    QuakeTray* _tray = nullptr;
    // What desktop notifications show as the program's icon.
    QString _notification_icon;

    Monitor _monitor;
    // Read at start, saved by `_persist_settings`; the monitor's part lives in `_monitor`.
    SettingsInForce _settings;

    bool _shutting_down = false;
    // How the shutdown starts the temporary-folder cleanup; tests replace the process start.
    TempCleanupHooks _cleanup_hooks;
};

} // namespace varnholt
