#include "ui/event_detail_dialog.h"

#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "geo/home_direction.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place_rules.h"
#include "monitoring/shaking_at_home.h"
#include "platform/number_text.h"
#include "stations/station_search_worker.h"
#include "stations/waveform_lookup.h"
#include "stations/waveform_worker.h"
#include "storage/app_paths.h"
#include "ui/current_worker.h"
#include "ui/epicentre_map_widget.h"
#include "ui/event_texts.h"
#include "ui/theme.h"
#include "ui/web_links.h"
#include "ui/widget_helpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace varnholt {

namespace {

// The detail card lists fewer and nearer channels than a waveform lookup tries.
constexpr double STATION_RADIUS_DEG = 12.0;
constexpr int STATION_LIMIT = 8;

constexpr int MIN_WIDTH = 560;
constexpr int MIN_HEIGHT = 520;
constexpr int START_WIDTH = 620;
constexpr int START_HEIGHT = 580;
constexpr int STATION_TABLE_MAX_HEIGHT = 140;
constexpr int WAVE_IMG_MIN_HEIGHT = 140;
constexpr int WAVE_MIN_WIDTH = 400;

QString or_text(const QString& text, const char* fallback)
{
    return text.isEmpty() ? QLatin1String(fallback) : text;
}

QString optional_fixed(const std::optional<FeedNumber>& number, int decimals, const QString& unit = {})
{
    return number ? fixed_text(number->value, decimals) + unit : QStringLiteral("-");
}

} // namespace

EventDetailDialog::EventDetailDialog(const QuakeEvent& event, HttpClient& http, const AppPaths& paths,
                                     QWidget* parent, const MapContext& map, const QString& tsunami)
    : QDialog(parent), _event(event)
{
    const QString place = or_text(_event.place, "?");
    setWindowTitle(QStringLiteral("Event detail \u00b7 M%1 \u00b7 %2").arg(fixed_text(_event.mag, 1), place));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(START_WIDTH, START_HEIGHT);
    setWindowIcon(QIcon(paths.resource_path(QStringLiteral("images/Varnholt.png"))));
    setStyleSheet(theme::detail_dialog_style());

    auto* layout = new QVBoxLayout(this);
    auto* title = named(
        new QLabel(QStringLiteral("M ") + fixed_text(_event.mag, 1) + SEPARATOR + or_text(_event.source, "?"),
                   this),
        "title");
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // The event's own rows beside the map; what is measured from home and the agency's figures under
    // the map, so that the form grows no taller than the map and leaves the station table its rows.
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("event_form"));
    form->setLabelAlignment(Qt::AlignRight);
    auto* more_form = new QFormLayout;
    more_form->setObjectName(QStringLiteral("more_form"));
    more_form->setLabelAlignment(Qt::AlignRight);
    const QString event_id = !_event.raw_id.isEmpty() ? _event.raw_id : or_text(_event.id, "-");
    const std::optional<GeoPoint> epicentre = event_point(_event);
    const DisplayUnits& units = display_units();
    const QByteArray time_row = time_title(QStringLiteral("Time"), units).toLatin1();
    QList<std::pair<const char*, QString>> rows = {
        {"Place", place},
        {time_row.constData(), display_event_time(_event, units)},
        {"Latitude", optional_fixed(_event.lat, 4)},
        {"Longitude", optional_fixed(_event.lon, 4)},
        {"Depth", optional_fixed(_event.depth_km, 1, QStringLiteral(" km"))},
        {"Mag type", or_text(_event.magType, "-")},
        {"Source", or_text(_event.source, "-")},
        {"Event ID", event_id},
    };
    if (!tsunami.isEmpty())
        rows.append({"Tsunami", tsunami});
    QList<std::pair<const char*, QString>> more_rows;
    if (!home_only(map.places)) {
        const QStringList reach = place_reach_texts(map.places, _event, units);
        more_rows.append({"Places", reach.isEmpty() ? felt_at_places_line(map.places, _event)
                                                    : reach.join(QStringLiteral("; "))});
        if (more_rows.last().second.isEmpty())
            more_rows.last().second = QStringLiteral("-");
    } else if (map.home) {
        more_rows.append({"From home", epicentre ? home_distance_text(*map.home, *epicentre, units)
                                                 : QStringLiteral("-")});
        const std::optional<ShakingAtHome> shaking = shaking_at_home(_event, map.home);
        more_rows.append({"Expected at home", shaking ? shaking_level_text(*shaking) : QStringLiteral("-")});
    }
    if (_event.felt)
        more_rows.append({"Felt reports", QString::number(*_event.felt)});
    if (!_event.alert.isEmpty())
        more_rows.append({"PAGER alert", _event.alert});
    // The rows under the map keep to one line each, widening the map's column rather than growing it.
    const auto add_rows = [this](QFormLayout* target, const QList<std::pair<const char*, QString>>& list,
                                 bool wrap) {
        for (const auto& [key, value] : list) {
            auto* value_label = named(new QLabel(value, this), "val");
            value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value_label->setWordWrap(wrap);
            const QLatin1String name(key);
            if (name == QLatin1String("Expected at home"))
                value_label->setToolTip(SHAKING_AT_HOME_CAVEAT);
            if (name == QLatin1String("PAGER alert"))
                value_label->setStyleSheet(theme::pager_alert_style(_event.alert));
            target->addRow(named(new QLabel(name, this), "key"), value_label);
        }
    };
    add_rows(form, rows, true);
    add_rows(more_form, more_rows, false);
    region_map = named(new EpicentreMapWidget(EpicentreMapWidget::Reach::Region, this), "region_map");
    region_map->set_land(map.land);
    region_map->set_home(map.home);
    region_map->set_places(map.places);
    region_map->set_epicentre(epicentre);
    // With rows under it the map keeps to its smallest height, so that the column is no taller than
    // the form beside it.
    if (!more_rows.isEmpty())
        region_map->setMaximumHeight(region_map->minimumHeight());
    auto* map_column = new QVBoxLayout;
    map_column->addWidget(region_map, 1);
    map_column->addLayout(more_form);
    auto* form_and_map = new QHBoxLayout;
    form_and_map->addLayout(form, 1);
    form_and_map->addLayout(map_column);
    layout->addLayout(form_and_map);

    auto* links = new QHBoxLayout;
    auto* map_btn = named(new QPushButton(QStringLiteral("Open Map"), this), "open_map_btn");
    connect(map_btn, &QPushButton::clicked, this, &EventDetailDialog::_open_map);
    auto* page_btn = named(new QPushButton(QStringLiteral("Open Event Page"), this), "open_event_page_btn");
    connect(page_btn, &QPushButton::clicked, this, &EventDetailDialog::_open_event_page);
    auto* alert_btn = named(new QPushButton(QStringLiteral("Open Alert Popup"), this), "open_alert_btn");
    connect(alert_btn, &QPushButton::clicked, this, &EventDetailDialog::_open_alert);
    for (QPushButton* b : {map_btn, page_btn, alert_btn})
        links->addWidget(b);
    if (map.home || !map.places.isEmpty()) {
        auto* felt_btn = named(new QPushButton(QStringLiteral("Felt it? Report"), this), "felt_btn");
        connect(felt_btn, &QPushButton::clicked, this, [this] { open_web_link(felt_report_link(_event)); });
        links->addWidget(felt_btn);
    }
    layout->addLayout(links);

    auto* stations_label = new QLabel(QStringLiteral("Nearby IRIS stations (*HZ)"), this);
    stations_label->setStyleSheet(theme::detail_stations_label_style());
    layout->addWidget(stations_label);

    station_table = named(new QTableWidget(0, 5, this), "station_table");
    station_table->setHorizontalHeaderLabels({QStringLiteral("Net"), QStringLiteral("Sta"),
                                              QStringLiteral("Loc"), QStringLiteral("Cha"),
                                              QStringLiteral("Dist ") + distance_unit_text(units)});
    station_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    station_table->verticalHeader()->setVisible(false);
    station_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    station_table->setMaximumHeight(STATION_TABLE_MAX_HEIGHT);
    connect(station_table, &QTableWidget::itemSelectionChanged, this,
            &EventDetailDialog::_on_station_selection);
    layout->addWidget(station_table);

    wave_status = named(new QLabel(QStringLiteral("Waveform: loading\u2026"), this), "wave_status");
    wave_status->setStyleSheet(theme::detail_wave_status_style());
    layout->addWidget(wave_status);

    wave_img = named(new QLabel(this), "wave_img");
    wave_img->setAlignment(Qt::AlignCenter);
    wave_img->setMinimumHeight(WAVE_IMG_MIN_HEIGHT);
    wave_img->setStyleSheet(theme::detail_image_style());
    layout->addWidget(wave_img, 1);

    auto* close_btn = named(new QPushButton(QStringLiteral("Close"), this), "close_btn");
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close_btn, 0, Qt::AlignCenter);
    // The desktop's font may need more than the sizes above.
    fit_to_layout(this);

    // The station search can take a minute when the service does not answer, so it runs on a worker
    // like the waveform lookup and the table says so meanwhile; without an epicentre there is
    // nothing to ask.
    if (_event.lat && _event.lon) {
        _show_station_rows({});
        station_table->item(0, 0)->setText(QStringLiteral("searching\u2026"));
        auto* search =
            new StationSearchWorker(_event.lat, _event.lon, STATION_RADIUS_DEG, STATION_LIMIT, http);
        _station_worker = search;
        connect_current(search, &StationSearchWorker::stations_found, this, _station_worker,
                        &EventDetailDialog::_on_stations);
        connect(search, &PoolWorker::ended, search, &QObject::deleteLater);
        search->start();
    } else {
        _show_station_rows({});
    }

    auto* worker = new WaveformWorker(_event, http);
    _worker = worker;
    connect_current(worker, &WaveformWorker::finished, this, _worker, &EventDetailDialog::_on_wave);
    connect(worker, &PoolWorker::ended, worker, &QObject::deleteLater);
    worker->start();
}

EventDetailDialog::~EventDetailDialog()
{
    _abandon_workers();
}

void EventDetailDialog::_on_stations(const StationCandidateList& stations)
{
    _show_station_rows(stations);
}

void EventDetailDialog::_show_station_rows(const StationCandidateList& stations)
{
    region_map->set_stations(stations);
    station_table->setRowCount(0);
    if (stations.isEmpty()) {
        station_table->setRowCount(1);
        station_table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("none found")));
        return;
    }
    station_table->setRowCount(int(stations.size()));
    for (int row = 0; row < int(stations.size()); ++row) {
        const StationCandidate& s = stations[row];
        const double distance = display_units().miles ? s.dist_km / KM_PER_MILE : s.dist_km;
        const QString cells[] = {s.net, s.sta, s.loc, s.cha, fixed_text(distance, 0)};
        for (int column = 0; column < int(std::size(cells)); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignCenter);
            station_table->setItem(row, column, item);
        }
    }
}

void EventDetailDialog::_on_station_selection()
{
    // Tabbing into the table makes a row current without selecting it; only a selected row is the
    // user's choice. The map takes only rows that hold one of its stations, so the "none found" row
    // selects none.
    const QList<QTableWidgetSelectionRange> ranges = station_table->selectedRanges();
    region_map->set_selected_station(ranges.isEmpty() ? -1 : ranges.first().topRow());
}

void EventDetailDialog::_on_wave(const WaveformResult& result)
{
    if (result.ok && !result.image.isNull()) {
        const int width = std::max(WAVE_MIN_WIDTH, wave_img->width() - 8);
        wave_img->setPixmap(QPixmap::fromImage(result.image).scaledToWidth(width, Qt::SmoothTransformation));
    }
    wave_status->setText(QStringLiteral("Waveform: ") + waveform_status_text(result, display_units()));
}

void EventDetailDialog::_open_alert()
{
    emit alert_requested(_event);
}

void EventDetailDialog::_open_map()
{
    open_web_link(build_map_url(_event.lat, _event.lon));
}

void EventDetailDialog::_open_event_page()
{
    // The agency's link comes from outside data: open_web_link hands on nothing but http and https.
    open_web_link(_event.url.isEmpty()
                      ? QStringLiteral("https://") + QLatin1String(USGS_HOST) + QLatin1Char('/')
                      : _event.url);
}

void EventDetailDialog::done(int result)
{
    _abandon_workers();
    QDialog::done(result);
}

void EventDetailDialog::_abandon_workers()
{
    // A worker is never waited for or destroyed here: it stops at its next check, emits to nobody
    // and deletes itself.
    const QList<PoolWorker*> workers = {_worker.data(), _station_worker.data()};
    for (PoolWorker* worker : workers) {
        if (!worker)
            continue;
        worker->requestInterruption();
        disconnect(worker, nullptr, this, nullptr);
    }
    _worker.clear();
    _station_worker.clear();
}

} // namespace varnholt
