#pragma once

#include "catalogue/quake_event.h"
#include "monitoring/alert_rules.h"
#include "monitoring/quiet_hours.h"
#include "sources/tsunami/tsunami_message.h"
#include "stations/waveform_result.h"
#include "ui/map_canvas.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QCloseEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace varnholt {

class AppPaths;
class EpicentreMapWidget;
class HttpClient;
class WaveformWorker;

/**
 * The alert popup: one earthquake in large type above every other window, flashing dark red while
 * it is shown, with links and a waveform plot that a `WaveformWorker` fetches after it appears.
 *
 * The main window keeps one popup, without a Qt parent, for the whole run. Each `show_alert` and
 * each retry starts a new lookup and only the newest lookup's result is ever shown; older workers
 * are told to stop and left to end and delete themselves, since a running worker is never destroyed.
 */
class QuakeAlertWindow : public QWidget
{
    Q_OBJECT

public:
    // Built hidden. `http` serves the waveform lookups and must outlive every worker started here.
    QuakeAlertWindow(const AppPaths& paths, HttpClient& http, QWidget* parent = nullptr);
    // Leaves a running lookup to end by itself; its result then reaches nobody.
    ~QuakeAlertWindow() override;

    // Shows the event, brings the window to the front and starts its waveform lookup. Never waits.
    // A quiet alert (quiet hours) shows the window steady and leaves the focus where it is; the next
    // full alert flashes again. A quake alerted for the rules of places has a heading naming the
    // first of `places`, and a line naming the others.
    void show_alert(const QuakeEvent& event, AlertLoudness loudness = AlertLoudness::Full,
                    AlertKind kind = AlertKind::Threshold, const QStringList& places = {});
    // A further agency's report of the quake with identifier `quake_id`: while that quake is shown,
    // one line under the epicentre line names each such report, "Also reported by USGS: M 6.1",
    // in the order they came.
    void add_also_reported(const QString& quake_id, const QuakeEvent& report);
    // The tsunami line of the quake shown: the centres' latest message about it in their own words,
    // with "Open bulletin" for its page; without a message, USGS's flag when it is set.
    void show_tsunami(const std::optional<TsunamiMessage>& message, UtcMicros now);
    // The line of the mainshock that the quake shown is or follows, with the aftershocks counted
    // on it ("M 7.1 Kahramanmaraş · 37 aftershocks since"); an empty text hides it.
    void show_aftershocks(const QString& text);
    // The identifier of the quake shown while the window is on screen.
    std::optional<QString> shown_quake_id() const;
    // The quake shown while the window is on screen.
    std::optional<QuakeEvent> shown_quake() const;
    // The land of the locator map and the home that the epicentre line measures from.
    void set_map(const MapContext& map);
    // Takes the window down for good, for the shutdown: stops the lookup (waiting at most 2000 ms)
    // and the flashing, hides and closes the window and schedules its deletion.
    void shut_down();

protected:
    // Stops the flashing for good and the lookup, then hides; the window itself stays.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TestQuakeAlertWindow;
    friend class TestQuakeApp;
    friend class TestTsunamiPopup;
    friend class TestQuakeAppAlerts;
    friend class TestShutdown;

    // Shows the result of the current lookup.
    void _on_waveform(const WaveformResult& result);
    void _open_usgs();
    void _open_map();
    void _open_plot();
    void _open_felt_report();
    void _open_bulletin();
    // A new lookup for the event shown; waits at most 1500 ms for the current one to stop.
    void _retry_waveform();
    // One step of the flashing.
    void _flash();
    // Stops waiting for the current lookup, waiting at most 2000 ms for it to stop.
    void _stop_worker();

    void _start_worker();
    // Disconnects the current worker and asks it to stop, waiting at most `wait_ms` for it.
    void _release_worker(int wait_ms);

    // "Epicenter: …  ·  Depth: …  ·  source", with the distance from home when one is set.
    QString _coords_text(const QuakeEvent& event) const;
    // The lines and the button that need a home: shown with one, hidden without.
    void _show_home_lines();

    HttpClient& _http;

    std::optional<QuakeEvent> _event;
    // The places whose rules the quake shown matched.
    QStringList _matched_places;
    PlaceList _places;
    std::optional<QString> _plot_url;
    // The page of the tsunami message shown; http or https only, else empty.
    QString _bulletin_url;
    QPointer<WaveformWorker> _worker;
    bool _pulse = false;
    // The event shown came in quiet hours: no flashing until the next full alert.
    bool _quiet = false;
    // Flashes the window every 700 ms; once stopped (by a close or at shutdown) never restarted.
    QTimer* _pulse_timer = nullptr;

    QLabel* title = nullptr;
    QLabel* mag_lbl = nullptr;
    QLabel* place_lbl = nullptr;
    QLabel* time_lbl = nullptr;
    QLabel* coords_lbl = nullptr;
    // The shaking expected at home, under the epicentre line; hidden without a home.
    QLabel* shaking_lbl = nullptr;
    QLabel* also_lbl = nullptr;
    QLabel* aftershocks_lbl = nullptr;
    QLabel* tsunami_lbl = nullptr;
    // The epicentre on a small world map, beside the texts.
    EpicentreMapWidget* locator_map = nullptr;
    QLabel* wave_status = nullptr;
    QLabel* wave_img = nullptr;
    QPushButton* open_usgs_btn = nullptr;
    QPushButton* open_map_btn = nullptr;
    QPushButton* open_plot_btn = nullptr;
    QPushButton* retry_wave_btn = nullptr;
    // "Felt it? Report", with a home set.
    QPushButton* felt_btn = nullptr;
    QPushButton* bulletin_btn = nullptr;
    QPushButton* dismiss_btn = nullptr;
};

} // namespace varnholt
