#include "ui/quake_alert_window.h"

#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "geo/home_direction.h"
#include "monitoring/alert_rules.h"
#include "monitoring/place_rules.h"
#include "monitoring/shaking_at_home.h"
#include "monitoring/tsunami_alert_rules.h"
#include "monitoring/tsunami_texts.h"
#include "platform/number_text.h"
#include "sources/tsunami/tsunami_link_path.h"
#include "stations/waveform_lookup.h"
#include "stations/waveform_worker.h"
#include "storage/app_paths.h"
#include "ui/current_worker.h"
#include "ui/epicentre_map_widget.h"
#include "ui/event_texts.h"
#include "ui/theme.h"
#include "ui/web_links.h"
#include "ui/widget_helpers.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace varnholt {

namespace {

constexpr int PULSE_MS = 700;
constexpr int RETRY_WAIT_MS = 1500;
constexpr int STOP_WAIT_MS = 2000;
constexpr int MIN_WIDTH = 520;
constexpr int MIN_HEIGHT = 420;
constexpr int START_WIDTH = 640;
constexpr int START_HEIGHT = 560;
constexpr int IMAGE_MIN_HEIGHT = 160;
constexpr int PLOT_MIN_WIDTH = 400;
constexpr int PLOT_MARGIN = 10;

QLabel* centred_label(const char* object_name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (object_name)
        label->setObjectName(QLatin1String(object_name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QuakeAlertWindow::QuakeAlertWindow(const AppPaths& paths, HttpClient& http, QWidget* parent)
    : QWidget(parent), _http(http)
{
    setWindowTitle(QStringLiteral("\u26a0 M5+ EARTHQUAKE ALERT"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(START_WIDTH, START_HEIGHT);
    setWindowIcon(QIcon(paths.resource_path(QStringLiteral("images/Varnholt.png"))));
    setStyleSheet(theme::popup_style(false));

    title = centred_label("title", QStringLiteral("\u26a0 SIGNIFICANT EARTHQUAKE"), this);
    mag_lbl = centred_label("mag", QStringLiteral("M -"), this);
    place_lbl = centred_label("detail", QStringLiteral("Place: -"), this);
    place_lbl->setWordWrap(true);
    time_lbl = centred_label("detail", QStringLiteral("Time: -"), this);
    coords_lbl = centred_label("detail", QStringLiteral("Coords / Depth: -"), this);
    shaking_lbl = centred_label("detail", QString(), this);
    shaking_lbl->setToolTip(SHAKING_AT_HOME_CAVEAT);
    shaking_lbl->hide();
    also_lbl = centred_label("detail", QString(), this);
    also_lbl->setWordWrap(true);
    also_lbl->hide();
    aftershocks_lbl = centred_label("detail", QString(), this);
    aftershocks_lbl->setWordWrap(true);
    aftershocks_lbl->hide();
    tsunami_lbl = centred_label("detail", QString(), this);
    locator_map = named(new EpicentreMapWidget(EpicentreMapWidget::Reach::World, this), "locator_map");
    wave_status = centred_label("wave", QStringLiteral("Waveform: waiting\u2026"), this);
    wave_img = centred_label(nullptr, QString(), this);
    wave_img->setMinimumHeight(IMAGE_MIN_HEIGHT);
    wave_img->setScaledContents(false);
    wave_img->setStyleSheet(theme::popup_image_style());

    open_usgs_btn = new QPushButton(QStringLiteral("Open Event Page"), this);
    connect(open_usgs_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_open_usgs);
    open_map_btn = new QPushButton(QStringLiteral("Open Map"), this);
    connect(open_map_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_open_map);
    open_plot_btn = new QPushButton(QStringLiteral("Open Waveform URL"), this);
    connect(open_plot_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_open_plot);
    felt_btn = new QPushButton(QStringLiteral("Felt it? Report"), this);
    felt_btn->setObjectName(QStringLiteral("felt_btn"));
    connect(felt_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_open_felt_report);
    felt_btn->hide();
    bulletin_btn = new QPushButton(tsunami_bulletin_link_text(), this);
    bulletin_btn->setObjectName(QStringLiteral("bulletin_btn"));
    connect(bulletin_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_open_bulletin);
    bulletin_btn->hide();
    retry_wave_btn = new QPushButton(QStringLiteral("Retry Waveform"), this);
    connect(retry_wave_btn, &QPushButton::clicked, this, &QuakeAlertWindow::_retry_waveform);
    // Only hides: the flashing goes on next time and a lookup in progress still reports here.
    dismiss_btn = new QPushButton(QStringLiteral("Dismiss"), this);
    connect(dismiss_btn, &QPushButton::clicked, this, &QWidget::hide);

    auto* layout = new QVBoxLayout(this);
    // The locator stands beside the first four lines; the epicentre and tsunami lines, which can be
    // long, keep the whole width.
    auto* header = new QGridLayout;
    QLabel* const beside_map[] = {title, mag_lbl, place_lbl, time_lbl};
    for (int row = 0; row < int(std::size(beside_map)); ++row)
        header->addWidget(beside_map[row], row, 0);
    header->addWidget(locator_map, 0, 1, int(std::size(beside_map)), 1, Qt::AlignCenter);
    header->addWidget(coords_lbl, 4, 0, 1, 2);
    header->addWidget(shaking_lbl, 5, 0, 1, 2);
    header->addWidget(also_lbl, 6, 0, 1, 2);
    header->addWidget(aftershocks_lbl, 7, 0, 1, 2);
    header->addWidget(tsunami_lbl, 8, 0, 1, 2);
    // Under the centre's words, for the message they are about.
    header->addWidget(bulletin_btn, 9, 0, 1, 2, Qt::AlignCenter);
    header->setColumnStretch(0, 1);
    layout->addLayout(header);
    layout->addWidget(wave_status);
    layout->addWidget(wave_img, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button :
         {open_usgs_btn, open_map_btn, open_plot_btn, felt_btn, retry_wave_btn, dismiss_btn})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    _pulse_timer = new QTimer(this);
    _pulse_timer->setInterval(PULSE_MS);
    connect(_pulse_timer, &QTimer::timeout, this, &QuakeAlertWindow::_flash);
    _pulse_timer->start();

    // The buttons need more than the starting width with some fonts.
    fit_to_layout(this);
}

void QuakeAlertWindow::set_map(const MapContext& map)
{
    locator_map->set_land(map.land);
    locator_map->set_home(map.home);
    locator_map->set_places(map.places);
    _places = map.places;
    if (_event)
        coords_lbl->setText(_coords_text(*_event));
    _show_home_lines();
}

void QuakeAlertWindow::_show_home_lines()
{
    const std::optional<GeoPoint>& home = locator_map->home();
    QStringList lines;
    if (!home_only(_places)) {
        if (_event)
            lines.append(felt_at_places_line(_places, *_event));
    } else if (const std::optional<ShakingAtHome> shaking =
                   _event ? shaking_at_home(*_event, home) : std::nullopt) {
        lines.append(shaking_at_home_text(*shaking));
    }
    if (_matched_places.size() > 1)
        lines.append(QStringLiteral("Also near ") + _matched_places.mid(1).join(QStringLiteral(", ")));
    lines.removeAll(QString());
    shaking_lbl->setText(lines.join(QLatin1Char('\n')));
    shaking_lbl->setVisible(!lines.isEmpty());
    const bool placed = home.has_value() || !_places.isEmpty();
    felt_btn->setVisible(placed);
    // The button that a home brings may need a wider window; the layout measures it afresh.
    if (placed) {
        for (QLayout* nested : layout()->findChildren<QLayout*>())
            nested->invalidate();
        layout()->invalidate();
        fit_to_layout(this);
    }
}

void QuakeAlertWindow::add_also_reported(const QString& quake_id, const QuakeEvent& report)
{
    if (!_event || _event->id != quake_id)
        return;
    const std::optional<Agency> agency = agency_of_id(report.id);
    const QString name = agency ? agency_name(*agency) : report.source;
    const QString part = QStringLiteral("%1: M %2").arg(name, fixed_text(report.mag, 1));
    also_lbl->setText(also_lbl->text().isEmpty() ? QStringLiteral("Also reported by ") + part
                                                 : also_lbl->text() + QStringLiteral(", ") + part);
    also_lbl->show();
}

QString QuakeAlertWindow::_coords_text(const QuakeEvent& event) const
{
    const QString source = event.source.isEmpty() ? QStringLiteral("?") : event.source;
    QString text = QStringLiteral("Epicenter: ") + epicenter_text(event) + SEPARATOR +
                   QStringLiteral("Depth: ") + depth_text(event) + SEPARATOR + source;
    const std::optional<GeoPoint>& home = locator_map->home();
    if (const auto at = event_point(event); home && at)
        text += SEPARATOR + home_distance_text(*home, *at, display_units());
    return text;
}

QuakeAlertWindow::~QuakeAlertWindow()
{
    _release_worker(0);
}

void QuakeAlertWindow::show_alert(const QuakeEvent& event, AlertLoudness loudness, AlertKind kind,
                                  const QStringList& places)
{
    _event = event;
    _matched_places = kind == AlertKind::NearHome ? places : QStringList();
    if (kind != AlertKind::NearHome)
        title->setText(QStringLiteral("\u26a0 SIGNIFICANT EARTHQUAKE"));
    else if (places.isEmpty())
        title->setText(QStringLiteral("\u26a0 EARTHQUAKE NEAR HOME"));
    else
        title->setText(place_heading(Place{.name = places.first(), .point = {}, .feel = {}, .region = {}}));
    _quiet = loudness == AlertLoudness::Quiet;
    if (_quiet)
        setStyleSheet(theme::popup_style(false));
    mag_lbl->setText(QStringLiteral("M ") + fixed_text(event.mag, 1));
    const QString place = event.place.isEmpty() ? QStringLiteral("-") : event.place;
    const QString source = event.source.isEmpty() ? QStringLiteral("?") : event.source;
    place_lbl->setText(QStringLiteral("%1  [%2]").arg(place, source));
    time_lbl->setText(QStringLiteral("Time: ") + display_event_time(event, display_units()));
    coords_lbl->setText(_coords_text(event));
    also_lbl->clear();
    also_lbl->hide();
    show_aftershocks(QString());
    _show_home_lines();
    locator_map->set_epicentre(event_point(event));
    show_tsunami(std::nullopt, current_utc_micros());
    wave_status->setText(QStringLiteral("Waveform: locating nearest station\u2026"));
    wave_img->clear();
    _plot_url.reset();

    if (isHidden()) {
        // A quiet alert appears without taking the keyboard from whatever has it at night.
        setAttribute(Qt::WA_ShowWithoutActivating, _quiet);
        show();
        raise();
        if (!_quiet)
            activateWindow();
    } else {
        // Already on screen: come forward without taking the keyboard from what the user is doing.
        raise();
    }

    _release_worker(0);
    _start_worker();
}

void QuakeAlertWindow::_on_waveform(const WaveformResult& result)
{
    _plot_url = result.plot_url;
    wave_status->setText(QStringLiteral("Waveform: ") + waveform_status_text(result, display_units()));
    if (result.ok && !result.image.isNull()) {
        const int width = std::max(PLOT_MIN_WIDTH, wave_img->width() - PLOT_MARGIN);
        wave_img->setPixmap(QPixmap::fromImage(result.image).scaledToWidth(width, Qt::SmoothTransformation));
    } else {
        wave_img->clear();
    }
}

void QuakeAlertWindow::_open_usgs()
{
    if (_event && !_event->url.isEmpty())
        open_web_link(_event->url);
}

void QuakeAlertWindow::_open_map()
{
    if (_event)
        open_web_link(build_map_url(_event->lat, _event->lon));
}

void QuakeAlertWindow::_open_plot()
{
    if (_plot_url)
        open_web_link(*_plot_url);
    else if (_event && !_event->url.isEmpty())
        open_web_link(_event->url);
}

void QuakeAlertWindow::show_tsunami(const std::optional<TsunamiMessage>& message, UtcMicros now)
{
    _bulletin_url.clear();
    if (message) {
        tsunami_lbl->setText(tsunami_popup_line(*message, now));
        tsunami_lbl->setToolTip(tsunami_popup_tooltip(*message));
        // Red only while a warning, advisory, watch or threat is in force.
        tsunami_lbl->setStyleSheet(tsunami_warning_in_force(*message, now) ? theme::tsunami_style()
                                                                           : QString());
        _bulletin_url = tsunami_web_link(message->bulletin_url);
    } else if (_event && _event->tsunami != 0) {
        tsunami_lbl->setText(QStringLiteral("\u26a0 Tsunami flag set by USGS"));
        tsunami_lbl->setToolTip(usgs_tsunami_flag_tooltip());
        tsunami_lbl->setStyleSheet(theme::tsunami_style());
    } else {
        tsunami_lbl->clear();
        tsunami_lbl->setToolTip(QString());
        tsunami_lbl->setStyleSheet(QString());
    }
    bulletin_btn->setVisible(!_bulletin_url.isEmpty());
}

void QuakeAlertWindow::show_aftershocks(const QString& text)
{
    aftershocks_lbl->setText(text);
    aftershocks_lbl->setVisible(!text.isEmpty());
}

std::optional<QuakeEvent> QuakeAlertWindow::shown_quake() const
{
    if (!_event || !isVisible())
        return std::nullopt;
    return _event;
}

std::optional<QString> QuakeAlertWindow::shown_quake_id() const
{
    if (!_event || !isVisible())
        return std::nullopt;
    return _event->id;
}

void QuakeAlertWindow::_open_bulletin()
{
    if (!_bulletin_url.isEmpty())
        open_web_link(_bulletin_url);
}

void QuakeAlertWindow::_open_felt_report()
{
    if (_event)
        open_web_link(felt_report_link(*_event));
}

void QuakeAlertWindow::_retry_waveform()
{
    if (!_event)
        return;
    wave_status->setText(QStringLiteral("Waveform: retrying nearby stations\u2026"));
    wave_img->clear();
    _release_worker(RETRY_WAIT_MS);
    _start_worker();
}

void QuakeAlertWindow::_flash()
{
    _pulse = !_pulse;
    if (isVisible() && !_quiet)
        setStyleSheet(theme::popup_style(_pulse));
}

void QuakeAlertWindow::_stop_worker()
{
    _release_worker(STOP_WAIT_MS);
}

void QuakeAlertWindow::shut_down()
{
    _stop_worker();
    _pulse_timer->stop();
    hide();
    close();
    deleteLater();
}

void QuakeAlertWindow::closeEvent(QCloseEvent* event)
{
    _pulse_timer->stop();
    _stop_worker();
    event->accept();
}

void QuakeAlertWindow::_start_worker()
{
    auto* worker = new WaveformWorker(*_event, _http);
    _worker = worker;
    connect_current(worker, &WaveformWorker::finished, this, _worker, &QuakeAlertWindow::_on_waveform);
    connect(worker, &PoolWorker::ended, worker, &QObject::deleteLater);
    worker->start();
}

void QuakeAlertWindow::_release_worker(int wait_ms)
{
    WaveformWorker* worker = _worker;
    _worker = nullptr;
    if (!worker)
        return;
    disconnect(worker, &WaveformWorker::finished, this, nullptr);
    worker->requestInterruption();
    // Interruption aborts the request in flight, so this normally returns at once. Deletion is
    // queued to this thread, so the worker cannot go away during the wait; one that has not ended
    // by then is left to end and delete itself.
    if (wait_ms > 0)
        worker->wait(QDeadlineTimer(wait_ms));
}

} // namespace varnholt
