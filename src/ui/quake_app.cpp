#include "ui/quake_app.h"

#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "lifecycle/cleanup_helper.h"
#include "monitoring/aftershock_zone.h"
#include "monitoring/place_rules.h"
#include "monitoring/shaking_at_home.h"
#include "monitoring/tsunami_texts.h"
#include "platform/http_client.h"
#include "platform/number_text.h"
#include "storage/app_settings.h"
#include "storage/quake_log.h"
#include "ui/about_dialog.h"
#include "ui/event_detail_dialog.h"
#include "ui/events_table.h"
#include "ui/health_line.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_history_window.h"
#include "ui/quake_tray.h"
#include "ui/settings_dialog.h"
#include "ui/summary_labels.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"
#include "ui/world_map_widget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace varnholt {

namespace {

// Any height the splitter can share out; the layout gives the table all that the map leaves.
constexpr int EVENTS_TABLE_START_HEIGHT = 300;
constexpr int FIRST_MIN_WIDTH = 440;
constexpr int MIN_WIDTH = 640;
constexpr int START_WIDTH = 720;
constexpr int START_HEIGHT = 560;

} // namespace

QuakeApp::QuakeApp(HttpClient& http, AppPaths paths, SoundOutput sound_output, QWidget* parent)
    : QWidget(parent), _http(http), _paths(std::move(paths)), _monitor(http),
      _settings(_paths.SETTINGS_PATH, _monitor)
{
    setWindowTitle(QStringLiteral("USGS + EMSC M5+ Varnholt - LIVE"));
    setMinimumWidth(FIRST_MIN_WIDTH);
    _load_app_icon();
    _settings.load();
    // The monitoring state starts empty: no known identifiers, no list, first poll still to come.
    _load_sounds(std::move(sound_output));
    _create_labels();
    _create_buttons();
    _create_events_table();
    _create_world_map();
    _create_selection_buttons();
    _create_layout();
    _create_windows();
    apply_opacity(_settings.opacity());
    _create_tray();
    // Not shown yet, so setting the flag re-shows nothing.
    if (_settings.always_on_top())
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    _start_monitoring();
}

void QuakeApp::_load_app_icon()
{
    const QString icon_path = _paths.resource_path(QStringLiteral("images/Varnholt.png"));
    const bool found = QFileInfo(icon_path).isFile();
    app_icon = found ? QIcon(icon_path) : QIcon();
    setWindowIcon(app_icon);
    // The notification service takes an icon theme name or a file URL; the installed icon's
    // theme name serves when the image is missing.
    _notification_icon = found ? QUrl::fromLocalFile(icon_path).toString() : QStringLiteral("varnholt");
}

void QuakeApp::_load_sounds(SoundOutput sound_output)
{
    const auto sound_enabled = [this] { return _settings.sound_enabled(); };
    if (sound_output.make_effect)
        _sounds = new AlertSounds(sound_enabled, std::move(sound_output.make_effect),
                                  std::move(sound_output.beep), this);
    else
        _sounds = new AlertSounds(sound_enabled, this);
    _sounds->load(_paths);
}

void QuakeApp::_create_labels()
{
    health_line = named(new HealthLine(this), "health_line");
    summary_labels = named(new SummaryLabels(health_line, this), "summary_labels");
    summary_labels->show_poll_interval(_settings.poll_interval_sec());
    _show_health();
}

void QuakeApp::_create_buttons()
{
    open_log_btn = make_button("open_log_btn", QStringLiteral("Open Quake Log"), _paths.QUAKE_LOG_PATH, this);
    connect(open_log_btn, &QPushButton::clicked, this, &QuakeApp::open_quake_log);
    toggle_history_btn = make_button("toggle_history_btn", QStringLiteral("Show History"), {}, this);
    connect(toggle_history_btn, &QPushButton::clicked, this, &QuakeApp::toggle_history);
    settings_btn = make_button("settings_btn", QStringLiteral("Settings"), {}, this);
    connect(settings_btn, &QPushButton::clicked, this, &QuakeApp::open_settings);
    about_btn = make_button("about_btn", QStringLiteral("About"), {}, this);
    connect(about_btn, &QPushButton::clicked, this, &QuakeApp::open_about);
    // Check states are set before the handlers are connected, so starting changes and saves nothing.
    always_on_top_cb = named(new QCheckBox(QStringLiteral("Always on Top"), this), "always_on_top_cb");
    always_on_top_cb->setChecked(_settings.always_on_top());
    connect(always_on_top_cb, &QCheckBox::toggled, this, &QuakeApp::toggle_always_on_top);
    sound_cb = named(new QCheckBox(QStringLiteral("Alert Sound"), this), "sound_cb");
    sound_cb->setToolTip(QStringLiteral("Play dings when a new M5+ event is detected"));
    sound_cb->setChecked(_settings.sound_enabled());
    connect(sound_cb, &QCheckBox::toggled, this, &QuakeApp::_on_sound_toggled);
    test_sound_btn = make_button("test_sound_btn", QStringLiteral("Test Sound"),
                                 QStringLiteral("Play the M5 / M6 / M7 ding patterns"), this);
    connect(test_sound_btn, &QPushButton::clicked, this, &QuakeApp::_test_sounds);
    force_check_btn = make_button("force_check_btn", QStringLiteral("Check Now"), {}, this);
    connect(force_check_btn, &QPushButton::clicked, this, &QuakeApp::update_quakes);
    show_current_btn = make_button(
        "show_current_btn", QStringLiteral("Show Current Event"),
        QStringLiteral("Open the alert popup for the latest M5+ event (with details + waveform)"), this);
    connect(show_current_btn, &QPushButton::clicked, this, &QuakeApp::show_current_event);
}

void QuakeApp::_create_events_table()
{
    events_table = new EventsTable(this);
    connect(events_table, &QTableWidget::cellDoubleClicked, this, &QuakeApp::_on_table_double_click);
    connect(events_table, &QTableWidget::itemSelectionChanged, this, &QuakeApp::_on_table_selection);
}

void QuakeApp::_create_world_map()
{
    _land = load_land_outlines(_paths);
    world_map = named(new WorldMapWidget(this), "world_map");
    world_map->set_land(_land);
    world_map->set_home(_settings.home());
    world_map->set_places(_settings.places());
    world_map->set_events({}, _monitor.min_mag());
    connect(world_map, &WorldMapWidget::event_clicked, this, &QuakeApp::_select_row);
    connect(world_map, &WorldMapWidget::event_double_clicked, this, &QuakeApp::_open_detail_of_row);
    connect(world_map, &WorldMapWidget::home_chosen, this, &QuakeApp::_set_home_from_map);
    connect(world_map, &WorldMapWidget::place_wanted, this, &QuakeApp::_ask_for_place);
}

void QuakeApp::_create_selection_buttons()
{
    detail_btn =
        make_button("detail_btn", QStringLiteral("Event Detail\u2026"),
                    QStringLiteral("Open detail card (map / stations / waveform) for selected row"), this);
    connect(detail_btn, &QPushButton::clicked, this, &QuakeApp::_open_selected_detail);
    alert_sel_btn =
        make_button("alert_sel_btn", QStringLiteral("Alert Selected"),
                    QStringLiteral("Open the always-on-top alert popup for the selected row"), this);
    connect(alert_sel_btn, &QPushButton::clicked, this, &QuakeApp::_alert_selected);
}

void QuakeApp::_create_layout()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_labels);
    // The table keeps the stretch: a taller window gives the table more rows, not the map.
    map_splitter = named(new QSplitter(Qt::Vertical, this), "map_splitter");
    map_splitter->addWidget(world_map);
    map_splitter->addWidget(events_table);
    map_splitter->setStretchFactor(0, 0);
    map_splitter->setStretchFactor(1, 1);
    map_splitter->setCollapsible(1, false);
    map_splitter->setSizes({_settings.map_height(), EVENTS_TABLE_START_HEIGHT});
    connect(map_splitter, &QSplitter::splitterMoved, this,
            [this] { _settings.set_map_height(map_splitter->sizes().value(0)); });
    layout->addWidget(map_splitter, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {open_log_btn, toggle_history_btn, detail_btn, alert_sel_btn, show_current_btn, force_check_btn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    auto* options = new QHBoxLayout;
    options->addWidget(always_on_top_cb);
    options->addWidget(sound_cb);
    options->addWidget(test_sound_btn);
    options->addStretch();
    options->addWidget(settings_btn);
    options->addWidget(about_btn);
    layout->addLayout(options);

    setStyleSheet(theme::main_window_style());
    setMinimumWidth(MIN_WIDTH);
    // Taller by the map, so that the table shows as many rows as it would alone.
    resize(START_WIDTH, START_HEIGHT + _settings.map_height() + map_splitter->handleWidth());
    // The desktop's font may need more than that.
    fit_to_layout(this);
}

void QuakeApp::_create_windows()
{
    alert_window = new QuakeAlertWindow(_paths, _http);
    alert_window->set_map(_map_context());
    alert_window->hide();
    history_window = new QuakeHistoryWindow(_paths, [this] { _on_history_closed(); });
    history_window->hide();
}

void QuakeApp::_create_tray()
{
    _tray = new QuakeTray(app_icon, _notification_icon, _settings.always_on_top(), this);
    connect(_tray, &QuakeTray::show_requested, this, &QuakeApp::show_from_tray);
    connect(_tray, &QuakeTray::always_on_top_requested, this, &QuakeApp::_tray_toggle_aot);
    connect(_tray, &QuakeTray::quit_requested, this, &QuakeApp::quit_app);
    connect(_tray, &QuakeTray::balloon_shown, this, &QuakeApp::balloon_shown);
}

void QuakeApp::_start_monitoring()
{
    connect(&_monitor, &Monitor::list_changed, this, &QuakeApp::_show_list);
    connect(&_monitor, &Monitor::alerts_raised, this, &QuakeApp::_alert_new_events);
    connect(&_monitor, &Monitor::also_reported, this,
            [this](const QuakeEvent& quake, const QuakeEvent& report) {
                if (alert_window)
                    alert_window->add_also_reported(quake.id, report);
            });
    connect(&_monitor, &Monitor::health_changed, this, &QuakeApp::_show_health);
    connect(&_monitor, &Monitor::aftershock_counted, this, &QuakeApp::_show_aftershocks);
    connect(&_monitor, &Monitor::cycle_finished, this, &QuakeApp::cycle_applied);
    connect(&_monitor, &Monitor::push_handled, this, &QuakeApp::push_handled);
    connect(&_monitor, &Monitor::tsunami_alerted, this, &QuakeApp::_alert_tsunami);
    // A later message (a cancellation, an update) shows on the popup of its quake at once.
    connect(&_monitor, &Monitor::tsunami_handled, this, &QuakeApp::_show_tsunami_line);
    connect(&_monitor, &Monitor::tsunami_handled, this, [this] {
        if (_monitor.tsunami_messages_seen().messages().isEmpty())
            return;
        events_table->fill(_last_events, _tsunami_marks(_last_events));
        _show_tsunami_on_map();
    });
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, &_monitor, &Monitor::poll_on_interval);
    timer->start(_settings.poll_interval_sec() * 1000);
    _monitor.set_poll_interval_ms(_settings.poll_interval_sec() * 1000);
    _monitor.start();
}

void QuakeApp::_show_health()
{
    const QString quiet = quiet_hours_text(_settings.quiet_hours(), QTime::currentTime());
    health_line->show_health(_monitor, quiet);
    if (_tray)
        _tray->set_quiet_text(quiet);
    // A zone closes with the answer after its seventh day.
    _show_aftershocks();
}

void QuakeApp::_show_aftershocks()
{
    const AlertRules& rules = _monitor.rules();
    if (_tray) {
        QStringList lines;
        for (const AftershockTally& tally : rules.aftershock_tallies()) {
            if (!tally.aftershocks.isEmpty())
                lines.append(aftershock_tally_text(tally.mainshock, int(tally.aftershocks.size())));
        }
        _tray->set_aftershock_lines(lines);
    }
    if (!alert_window)
        return;
    const std::optional<QuakeEvent> shown = alert_window->shown_quake();
    if (!shown)
        return;
    const AftershockTally* tally = rules.aftershock_tally_of(*shown);
    alert_window->show_aftershocks(
        tally && !tally->aftershocks.isEmpty()
            ? aftershock_tally_text(tally->mainshock, int(tally->aftershocks.size()))
            : QString());
}

QuakeApp::~QuakeApp()
{
    delete alert_window;
    delete history_window;
}

void QuakeApp::update_quakes()
{
    _monitor.poll();
}

void QuakeApp::_show_list(const QuakeEventList& events, double min_mag, bool seeded)
{
    _last_events = events;
    events_table->fill(events, _tsunami_marks(events));
    world_map->set_events(events, min_mag);
    _show_tsunami_on_map();
    _on_table_selection();
    _latest_event = events.isEmpty() ? std::nullopt : std::optional(events.first());
    summary_labels->show_list(events, min_mag, seeded, _settings.nearby_watch(), display_units());
}

std::optional<QuakeEvent> QuakeApp::_selected_event() const
{
    return events_table->selected_event();
}

void QuakeApp::_stop_monitoring()
{
    timer->stop();
    _monitor.stop();
}

void QuakeApp::closeEvent(QCloseEvent* event)
{
    // Every way out (title bar, desktop shortcut, the tray's "Quit") ends here, once.
    if (_shutting_down) {
        event->accept();
        return;
    }
    _shutting_down = true;

    _persist_settings();
    // The cycle in flight is abandoned with the timer: its requests are aborted, its result dropped.
    _stop_monitoring();
    if (_sounds)
        _sounds->stop_all();

    if (QuakeAlertWindow* popup = alert_window)
        popup->shut_down();
    alert_window = nullptr;

    if (QuakeHistoryWindow* history = history_window)
        history->close_for_good();
    history_window = nullptr;

    _tray->remove();

    spawn_temp_cleanup(_paths.CLEANUP_LOG_PATH, _cleanup_hooks);

    event->accept();
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

void QuakeApp::_alert_new_events(const QuakeAlertList& alerts)
{
    QuakeEventList events;
    for (const QuakeAlert& alert : alerts)
        events.append(alert.event);
    emit new_events_detected(events);
    for (const QuakeAlert& alert : alerts) {
        const QuakeEvent& event = alert.event;
        log_quake_event(_paths.QUAKE_LOG_PATH, event, QStringLiteral("auto_alert"));
        // Quiet hours silence the ding and calm the popup, unless the quake may shake home hard;
        // log, table, map and balloon stay.
        const std::optional<int> strongest = strongest_level_at_places(_settings.places(), event);
        const AlertLoudness loudness =
            alert.past_quiet_hours
                ? AlertLoudness::Full
                : alert_loudness(_settings.quiet_hours(), QTime::currentTime(), event.mag, strongest);
        const AlertKind kind = alert.kind;
        if (loudness == AlertLoudness::Full) {
            if (kind == AlertKind::NearHome && _sounds)
                _sounds->play_near_home_sound();
            else
                play_alert_sound(event.mag);
        }
        if (alert_window) {
            alert_window->show_alert(event, loudness, kind, alert.places);
            _show_tsunami_line();
        }
        _show_aftershocks();
        _tray->announce_new_event(QStringLiteral("M%1 Earthquake").arg(fixed_text(event.mag, 1)),
                                  event.place.isEmpty() ? QStringLiteral("Unknown location") : event.place);
    }
}

void QuakeApp::_alert_by_hand(const QuakeEvent& event)
{
    play_alert_sound(event.mag);
    _show_alert_popup(event);
}

void QuakeApp::_show_alert_popup(const QuakeEvent& event)
{
    if (alert_window) {
        alert_window->show_alert(event);
        _show_tsunami_line();
        _show_aftershocks();
    }
}

void QuakeApp::_alert_tsunami(const TsunamiAlert& alert)
{
    std::optional<QuakeEvent> quake;
    if (alert.quake_id) {
        for (const QuakeEvent& event : _monitor.events()) {
            if (event.id == *alert.quake_id)
                quake = event;
        }
    }
    if (alert.notify)
        _tray->announce_new_event(QStringLiteral("Tsunami message"),
                                  tsunami_notification_text(alert.message, quake));
    if (!alert_window || !quake)
        return;
    // A quake alerted just now for this message shows already; another quake's popup stays.
    if (alert_window->isHidden())
        alert_window->show_alert(*quake);
    _show_tsunami_line();
    _show_aftershocks();
}

void QuakeApp::_show_tsunami_line()
{
    if (!alert_window)
        return;
    const std::optional<QString> quake_id = alert_window->shown_quake_id();
    if (!quake_id)
        return;
    alert_window->show_tsunami(_monitor.tsunami_messages_seen().latest_of_quake(*quake_id),
                               current_utc_micros());
}

QHash<QString, TsunamiMessage> QuakeApp::_tsunami_of_quakes(const QuakeEventList& events) const
{
    QHash<QString, TsunamiMessage> latest_of;
    const TsunamiMessages& messages = _monitor.tsunami_messages_seen();
    if (messages.messages().isEmpty())
        return latest_of;
    for (const QuakeEvent& event : events)
        if (const std::optional<TsunamiMessage> latest = messages.latest_of_quake(event.id))
            latest_of.insert(event.id, *latest);
    return latest_of;
}

QHash<QString, TsunamiCategory> QuakeApp::_tsunami_marks(const QuakeEventList& events) const
{
    QHash<QString, TsunamiCategory> marks;
    const QHash<QString, TsunamiMessage> latest_of = _tsunami_of_quakes(events);
    for (auto latest = latest_of.cbegin(); latest != latest_of.cend(); ++latest)
        if (tsunami_message_warns(*latest))
            marks.insert(latest.key(), latest->category);
    return marks;
}

void QuakeApp::_show_tsunami_on_map()
{
    world_map->set_tsunami(_tsunami_of_quakes(_last_events),
                           _monitor.tsunami_messages_seen().unmatched_latest());
}

QString QuakeApp::_tsunami_row_text(const QuakeEvent& event) const
{
    if (const std::optional<TsunamiMessage> message =
            _monitor.tsunami_messages_seen().latest_of_quake(event.id))
        return tsunami_popup_line(*message, current_utc_micros());
    if (event.tsunami != 0)
        return QStringLiteral("\u26a0 Tsunami flag set by USGS");
    return {};
}

void QuakeApp::_show_information(const QString& title, const QString& text)
{
    QMessageBox::information(this, title, text);
}

void QuakeApp::open_quake_log()
{
    QuakeHistoryWindow::open_log_at(_paths.QUAKE_LOG_PATH);
}

void QuakeApp::toggle_history()
{
    if (!history_window)
        return;
    if (history_window->isVisible()) {
        history_window->hide();
        toggle_history_btn->setText(QStringLiteral("Show History"));
        return;
    }
    history_window->setWindowOpacity(_settings.opacity());
    history_window->show();
    history_window->raise();
    toggle_history_btn->setText(QStringLiteral("Hide History"));
}

void QuakeApp::_on_history_closed()
{
    toggle_history_btn->setText(QStringLiteral("Show History"));
}

void QuakeApp::open_settings()
{
    const AppSettings in_force = _settings.values();
    QPointer<SettingsDialog> dialog = new SettingsDialog(
        this, in_force.opacity, in_force.poll_interval_sec, in_force.min_mag, in_force.realtime_stream,
        _settings.places(), in_force.display, in_force.quiet_hours, in_force.one_alert_per_quake,
        _settings.feel_alert(), in_force.tsunami_messages, in_force.quiet_aftershocks);
    _connect_dialog(*dialog);
    dialog->exec();
    delete dialog;
}

void QuakeApp::apply_settings(double opacity, int interval_sec, std::optional<double> min_mag,
                              std::optional<bool> realtime_stream)
{
    apply_opacity(opacity);
    // A new interval restarts the running timer: the next timed poll is one full interval away.
    if (_settings.apply(interval_sec, min_mag, realtime_stream)) {
        timer->setInterval(_settings.poll_interval_sec() * 1000);
        _monitor.set_poll_interval_ms(_settings.poll_interval_sec() * 1000);
    }
    summary_labels->show_poll_interval(_settings.poll_interval_sec());
    _persist_settings();
    update_quakes();
}

void QuakeApp::_connect_dialog(SettingsDialog& dialog)
{
    connect(&dialog, &SettingsDialog::opacity_changed, this, &QuakeApp::apply_opacity);
    // First, so that a list the settings refuse stops the rest of the Apply in the dialog.
    connect(&dialog, &SettingsDialog::places_requested, this, [this, &dialog](const PlaceList& places) {
        const QString refusal = _settings.set_places(places);
        if (!refusal.isEmpty()) {
            dialog.refuse_places(refusal);
            return;
        }
        _show_places();
    });
    // Before apply_requested, whose save and cycle then carry them. The rules for felt quakes come
    // with the places.
    connect(&dialog, &SettingsDialog::preferences_requested, this,
            [this](const DisplayUnits& units, const QuietHours& quiet_hours) {
                _settings.apply_preferences(units, quiet_hours, _settings.feel_alert());
            });
    connect(&dialog, &SettingsDialog::alerting_requested, this,
            [this](bool one_alert_per_quake, bool quiet_aftershocks) {
                _monitor.set_one_alert_per_quake(one_alert_per_quake);
                _monitor.set_quiet_aftershocks(quiet_aftershocks);
            });
    connect(&dialog, &SettingsDialog::tsunami_requested, &_monitor, &Monitor::set_tsunami_messages);
    connect(&dialog, &SettingsDialog::apply_requested, this,
            [this](double opacity, int interval_sec, double min_mag, bool realtime_stream) {
                apply_settings(opacity, interval_sec, min_mag, realtime_stream);
            });
}

void QuakeApp::_connect_dialog(EventDetailDialog& dialog)
{
    connect(&dialog, &EventDetailDialog::alert_requested, this, &QuakeApp::_alert_by_hand);
}

void QuakeApp::open_about()
{
    QPointer<AboutDialog> dialog = new AboutDialog(this);
    dialog->exec();
    delete dialog;
}

void QuakeApp::toggle_always_on_top(bool checked)
{
    _settings.set_always_on_top(checked);
    setWindowFlag(Qt::WindowStaysOnTopHint, checked);
    // Changing the flags hides the window; bring it back as it was, also from the tray.
    show();
    // setChecked emits no triggered signal, so nothing loops back here.
    _tray->set_always_on_top(checked);
    _persist_settings();
}

void QuakeApp::_tray_toggle_aot(bool checked)
{
    always_on_top_cb->setChecked(checked);
}

void QuakeApp::show_from_tray()
{
    showNormal();
    raise();
    activateWindow();
}

void QuakeApp::changeEvent(QEvent* event)
{
    // Without a tray the window stays minimized as a normal one: hidden, it could not be restored.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && _tray &&
        _tray->available()) {
        event->accept();
        // The desktop is still minimizing the window here; hide it once that is over.
        QTimer::singleShot(0, this, &QuakeApp::_hide_to_tray);
        return;
    }
    QWidget::changeEvent(event);
}

void QuakeApp::_hide_to_tray()
{
    hide();
    _tray->show_minimize_notice();
}

void QuakeApp::quit_app()
{
    close();
}

void QuakeApp::apply_opacity(double opacity)
{
    const double shared = _settings.set_opacity(opacity);
    setWindowOpacity(shared);
    if (history_window)
        history_window->setWindowOpacity(shared);
    if (alert_window)
        alert_window->setWindowOpacity(1.0);
}

void QuakeApp::_persist_settings()
{
    _settings.save();
}

void QuakeApp::_show_home(const std::optional<GeoPoint>& home)
{
    _settings.set_home(home);
    _show_places();
}

void QuakeApp::_show_places()
{
    world_map->set_home(_settings.home());
    world_map->set_places(_settings.places());
    if (alert_window)
        alert_window->set_map(_map_context());
    if (!_last_events.isEmpty() || _monitor.rules().any_seeded())
        summary_labels->show_list(_last_events, _monitor.min_mag(), _monitor.rules().any_seeded(),
                                  _settings.nearby_watch(), display_units());
}

MapContext QuakeApp::_map_context() const
{
    return MapContext{_land, _settings.home(), _settings.places()};
}

QString QuakeApp::_add_place(GeoPoint at, const QString& name)
{
    PlaceList places = _settings.places();
    places.append(Place{.name = name, .point = at, .feel = {}, .region = {}});
    const QString problem = _settings.set_places(places);
    if (!problem.isEmpty())
        return problem;
    _show_places();
    _persist_settings();
    return {};
}

void QuakeApp::_ask_for_place(GeoPoint at)
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Add place"), QStringLiteral("Name of the place:"),
                              QLineEdit::Normal, new_place_name(_settings.places()), &ok);
    if (!ok)
        return;
    if (const QString problem = _add_place(at, name); !problem.isEmpty())
        _show_information(QStringLiteral("Add place"), problem);
}

void QuakeApp::_set_home_from_map(const std::optional<GeoPoint>& home)
{
    _show_home(home);
    _persist_settings();
}

void QuakeApp::_on_table_selection()
{
    const QList<QTableWidgetSelectionRange> ranges = events_table->selectedRanges();
    world_map->set_selected(ranges.isEmpty() ? -1 : ranges.first().topRow());
}

void QuakeApp::_select_row(int row)
{
    events_table->select_row(row);
}

void QuakeApp::_open_detail_of_row(int row)
{
    _select_row(row);
    _on_table_double_click();
}

void QuakeApp::play_alert_sound(std::optional<double> mag)
{
    if (_sounds)
        _sounds->play_alert_sound(mag);
}

void QuakeApp::_on_sound_toggled(bool on)
{
    _settings.set_sound_enabled(on);
    _persist_settings();
}

void QuakeApp::_test_sounds()
{
    if (_sounds)
        _sounds->play_test_patterns();
}

void QuakeApp::show_current_event()
{
    std::optional<QuakeEvent> event = _latest_event;
    if (!event && !_last_events.isEmpty())
        event = _last_events.first();
    if (!event) {
        _show_information(
            QStringLiteral("No event"),
            QStringLiteral("No M5+ event loaded yet.\nWait for the next poll or click Check Now."));
        return;
    }
    _alert_by_hand(*event);
}

void QuakeApp::_alert_selected()
{
    const std::optional<QuakeEvent> event = _selected_event();
    if (!event) {
        _show_information(QStringLiteral("Alert"), QStringLiteral("Select a row in the table first."));
        return;
    }
    _alert_by_hand(*event);
}

void QuakeApp::_on_table_double_click()
{
    // Without a selected event a double-click does nothing; the button explains itself instead.
    if (_selected_event())
        _open_selected_detail();
}

void QuakeApp::_open_selected_detail()
{
    const std::optional<QuakeEvent> event = _selected_event();
    if (!event) {
        _show_information(QStringLiteral("Event Detail"), QStringLiteral("Select a row in the table first."));
        return;
    }
    QPointer<EventDetailDialog> dialog =
        new EventDetailDialog(*event, _http, _paths, this, _map_context(), _tsunami_row_text(*event));
    _connect_dialog(*dialog);
    dialog->setWindowOpacity(_settings.opacity());
    dialog->exec();
    delete dialog;
}

} // namespace varnholt
