#include "ui/settings_dialog.h"

#include "monitoring/shaking_at_home.h"
#include "platform/executable_path.h"
#include "storage/app_settings.h"
#include "storage/install_layout.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace varnholt {

namespace {

// The dialog offers narrower ranges than the settings file allows.
constexpr int OPACITY_PERCENT_MIN = 50;
constexpr int OPACITY_PERCENT_MAX = 100;
constexpr int INTERVAL_MIN_SEC = 15;
constexpr int INTERVAL_MAX_SEC = 180;
constexpr int INTERVAL_STEP_SEC = 5;
constexpr double MIN_MAG_MIN = 0.0;
constexpr double MIN_MAG_MAX = 9.9;
constexpr int MIN_WIDTH = 360;
// Closer than this counts as the same opacity: a window keeps its opacity in 8 bits.
constexpr double OPACITY_TOLERANCE = 0.001;

QString percent_text(int value)
{
    return QString::number(value) + QLatin1Char('%');
}

// The row text of a place in the list.
QString place_row_text(const Place& place)
{
    return place.name.trimmed();
}

// A page of the dialog holding `groups` from the top down; what is left of its height stays
// below them.
QWidget* settings_page(QWidget* parent, const char* name, std::initializer_list<QGroupBox*> groups)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    for (QGroupBox* group : groups)
        layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent, double opacity, int interval_sec, double min_mag,
                               bool realtime_stream, const PlaceList& places, const DisplayUnits& units,
                               const QuietHours& quiet_hours, bool one_alert_per_quake,
                               const FeelAlert& feel_alert, bool tsunami_messages, bool quiet_aftershocks)
    : QDialog(parent), _autostart(program_path_for(executable_path())), _places(places),
      _new_place_feel(feel_alert)
{
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(MIN_WIDTH);
    setWindowIcon(parent ? parent->windowIcon() : QIcon());
    setStyleSheet(theme::settings_dialog_style());

    auto* opacity_group = new QGroupBox(QStringLiteral("Window Opacity"), this);
    opacity_group->setObjectName(QStringLiteral("opacity_group"));
    auto* opacity_layout = new QVBoxLayout(opacity_group);
    auto* opacity_row = new QHBoxLayout;
    opacity_slider = new QSlider(Qt::Horizontal, opacity_group);
    opacity_slider->setObjectName(QStringLiteral("opacity_slider"));
    opacity_slider->setRange(OPACITY_PERCENT_MIN, OPACITY_PERCENT_MAX);
    // Halves go to the even neighbour.
    opacity_slider->setValue(static_cast<int>(std::nearbyint(opacity * 100.0)));
    opacity_slider->setTickPosition(QSlider::TicksBelow);
    opacity_slider->setTickInterval(10);
    opacity_value_lbl = new QLabel(percent_text(opacity_slider->value()), opacity_group);
    opacity_value_lbl->setObjectName(QStringLiteral("opacity_value_lbl"));
    opacity_row->addWidget(new QLabel(QStringLiteral("Transparent"), opacity_group));
    opacity_row->addWidget(opacity_slider, 1);
    opacity_row->addWidget(new QLabel(QStringLiteral("Opaque"), opacity_group));
    opacity_row->addWidget(opacity_value_lbl);
    opacity_layout->addLayout(opacity_row);
    // Connected only now, so building the dialog changes no window's opacity.
    connect(opacity_slider, &QSlider::valueChanged, opacity_value_lbl,
            [this](int value) { opacity_value_lbl->setText(percent_text(value)); });
    connect(opacity_slider, &QSlider::valueChanged, this, &SettingsDialog::_live_opacity);

    auto* detection_group = new QGroupBox(QStringLiteral("Detection"), this);
    detection_group->setObjectName(QStringLiteral("detection_group"));
    auto* detection_form = new QFormLayout(detection_group);
    interval_spin = new QSpinBox(detection_group);
    interval_spin->setObjectName(QStringLiteral("interval_spin"));
    interval_spin->setRange(INTERVAL_MIN_SEC, INTERVAL_MAX_SEC);
    interval_spin->setSingleStep(INTERVAL_STEP_SEC);
    interval_spin->setValue(interval_sec);
    interval_spin->setSuffix(QStringLiteral(" s"));
    interval_spin->setToolTip(QStringLiteral("How often to poll USGS + EMSC (15\u2013180 seconds)"));
    detection_form->addRow(QStringLiteral("Poll every:"), interval_spin);
    min_mag_spin = new QDoubleSpinBox(detection_group);
    min_mag_spin->setObjectName(QStringLiteral("min_mag_spin"));
    min_mag_spin->setRange(MIN_MAG_MIN, MIN_MAG_MAX);
    min_mag_spin->setSingleStep(0.1);
    min_mag_spin->setDecimals(1);
    min_mag_spin->setValue(min_mag);
    min_mag_spin->setPrefix(QStringLiteral("M \u2265 "));
    min_mag_spin->setToolTip(QStringLiteral("Minimum magnitude to list and alert on"));
    detection_form->addRow(QStringLiteral("Min magnitude:"), min_mag_spin);
    realtime_cb = new QCheckBox(QStringLiteral("Real-time stream (EMSC)"), detection_group);
    realtime_cb->setObjectName(QStringLiteral("realtime_cb"));
    realtime_cb->setChecked(realtime_stream);
    realtime_cb->setStyleSheet(theme::settings_check_style());
    realtime_cb->setToolTip(QStringLiteral("Alert EMSC events within seconds through EMSC's live feed; "
                                           "polling goes on beside it"));
    detection_form->addRow(realtime_cb);
    one_alert_cb = new QCheckBox(QStringLiteral("One alert per quake"), detection_group);
    one_alert_cb->setObjectName(QStringLiteral("one_alert_cb"));
    one_alert_cb->setChecked(one_alert_per_quake);
    one_alert_cb->setStyleSheet(theme::settings_check_style());
    one_alert_cb->setToolTip(QStringLiteral("Alert a quake at its first report only; later reports by "
                                            "other agencies are named in the popup"));
    detection_form->addRow(one_alert_cb);
    tsunami_cb = new QCheckBox(QStringLiteral("Tsunami messages (NOAA)"), detection_group);
    tsunami_cb->setObjectName(QStringLiteral("tsunami_cb"));
    tsunami_cb->setChecked(tsunami_messages);
    tsunami_cb->setStyleSheet(theme::settings_check_style());
    tsunami_cb->setToolTip(QStringLiteral("Show the messages of NOAA's tsunami warning centres beside the "
                                          "quake they are about, and alert their warnings"));
    detection_form->addRow(tsunami_cb);
    quiet_aftershocks_cb = new QCheckBox(QStringLiteral("Quiet aftershocks"), detection_group);
    quiet_aftershocks_cb->setObjectName(QStringLiteral("quiet_aftershocks_cb"));
    quiet_aftershocks_cb->setChecked(quiet_aftershocks);
    quiet_aftershocks_cb->setStyleSheet(theme::settings_check_style());
    quiet_aftershocks_cb->setToolTip(
        QStringLiteral("After an alert of M 5.5 or more, count the small quakes near your places in its "
                       "aftershock zone for 7 days instead of alerting each; those within M 1.5 of it or "
                       "expected at level V or more at a place still alert"));
    detection_form->addRow(quiet_aftershocks_cb);

    auto* desktop_group = new QGroupBox(QStringLiteral("Desktop"), this);
    desktop_group->setObjectName(QStringLiteral("desktop_group"));
    auto* desktop_layout = new QVBoxLayout(desktop_group);
    start_at_login_cb = new QCheckBox(QStringLiteral("Start at login"), desktop_group);
    start_at_login_cb->setObjectName(QStringLiteral("start_at_login_cb"));
    start_at_login_cb->setChecked(_autostart.exists());
    start_at_login_cb->setToolTip(QStringLiteral("Start Varnholt when you log in to the desktop"));
    start_at_login_cb->setStyleSheet(theme::settings_check_style());
    desktop_layout->addWidget(start_at_login_cb);

    auto* display_group = new QGroupBox(QStringLiteral("Display"), this);
    display_group->setObjectName(QStringLiteral("display_group"));
    auto* display_form = new QFormLayout(display_group);
    times_combo = new QComboBox(display_group);
    times_combo->setObjectName(QStringLiteral("times_combo"));
    times_combo->addItems({QStringLiteral("UTC"), QStringLiteral("Local time")});
    times_combo->setCurrentIndex(units.local_time ? 1 : 0);
    times_combo->setToolTip(QStringLiteral("Times in the windows; the quake log keeps UTC"));
    display_form->addRow(QStringLiteral("Times in:"), times_combo);
    distances_combo = new QComboBox(display_group);
    distances_combo->setObjectName(QStringLiteral("distances_combo"));
    distances_combo->addItems({QStringLiteral("km"), QStringLiteral("miles")});
    distances_combo->setCurrentIndex(units.miles ? 1 : 0);
    display_form->addRow(QStringLiteral("Distances in:"), distances_combo);

    auto* quiet_group = new QGroupBox(QStringLiteral("At night"), this);
    quiet_group->setObjectName(QStringLiteral("quiet_group"));
    auto* quiet_form = new QFormLayout(quiet_group);
    quiet_hours_cb = new QCheckBox(QStringLiteral("Quiet hours"), quiet_group);
    quiet_hours_cb->setObjectName(QStringLiteral("quiet_hours_cb"));
    quiet_hours_cb->setChecked(quiet_hours.enabled);
    quiet_hours_cb->setStyleSheet(theme::settings_check_style());
    quiet_hours_cb->setToolTip(QStringLiteral("No sound and a steady popup that leaves the focus alone, "
                                              "unless the quake is M 7 or more"));
    quiet_form->addRow(quiet_hours_cb);
    const auto clock_edit = [quiet_group](const char* name, int minute_of_day) {
        auto* edit = new QTimeEdit(QTime(minute_of_day / 60, minute_of_day % 60), quiet_group);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        return edit;
    };
    quiet_from_edit = clock_edit("quiet_from_edit", quiet_hours.from_minute);
    quiet_to_edit = clock_edit("quiet_to_edit", quiet_hours.to_minute);
    quiet_form->addRow(QStringLiteral("From:"), quiet_from_edit);
    quiet_form->addRow(QStringLiteral("To:"), quiet_to_edit);
    for (QTimeEdit* edit : {quiet_from_edit, quiet_to_edit}) {
        edit->setEnabled(quiet_hours.enabled);
        connect(quiet_hours_cb, &QCheckBox::toggled, edit, &QWidget::setEnabled);
    }

    auto* places_group = new QGroupBox(QStringLiteral("Places"), this);
    places_group->setObjectName(QStringLiteral("places_group"));
    auto* places_layout = new QVBoxLayout(places_group);
    places_list = new QListWidget(places_group);
    places_list->setObjectName(QStringLiteral("places_list"));
    places_list->setStyleSheet(theme::settings_list_style());
    // Four rows show at once; the list scrolls for more, and the dialog keeps its height.
    places_list->setFixedHeight(4 * places_list->fontMetrics().lineSpacing() + 16);
    for (const Place& place : _places)
        places_list->addItem(place_row_text(place));
    places_layout->addWidget(places_list);
    auto* list_buttons = new QHBoxLayout;
    add_place_btn =
        make_button("add_place_btn", QStringLiteral("Add"),
                    QStringLiteral("Add a place; at most %1 are watched").arg(PLACES_MAX), places_group);
    remove_place_btn = make_button("remove_place_btn", QStringLiteral("Remove"),
                                   QStringLiteral("Remove the selected place"), places_group);
    list_buttons->addWidget(add_place_btn);
    list_buttons->addWidget(remove_place_btn);
    list_buttons->addStretch(1);
    places_layout->addLayout(list_buttons);

    auto* place_form = new QFormLayout;
    place_name_edit = new QLineEdit(places_group);
    place_name_edit->setObjectName(QStringLiteral("place_name_edit"));
    place_name_edit->setStyleSheet(theme::settings_field_style());
    place_form->addRow(QStringLiteral("Name:"), place_name_edit);
    const auto coordinate_spin = [places_group](const char* name, double limit, const QString& tooltip) {
        auto* spin = new QDoubleSpinBox(places_group);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(-limit, limit);
        spin->setDecimals(4);
        spin->setSingleStep(0.1);
        spin->setToolTip(tooltip);
        return spin;
    };
    place_lat_spin = coordinate_spin("place_lat_spin", 90.0, QStringLiteral("-90 to 90, north positive"));
    place_lon_spin = coordinate_spin("place_lon_spin", 180.0, QStringLiteral("-180 to 180, east positive"));
    place_form->addRow(QStringLiteral("Latitude:"), place_lat_spin);
    place_form->addRow(QStringLiteral("Longitude:"), place_lon_spin);
    feel_alert_cb = new QCheckBox(QStringLiteral("when I may feel it here"), places_group);
    feel_alert_cb->setObjectName(QStringLiteral("feel_alert_cb"));
    feel_alert_cb->setStyleSheet(theme::settings_check_style());
    feel_alert_cb->setToolTip(QStringLiteral("Alert a quake below the minimum magnitude when the shaking "
                                             "expected here reaches the level"));
    place_form->addRow(QStringLiteral("Also alert:"), feel_alert_cb);
    feel_level_combo = new QComboBox(places_group);
    feel_level_combo->setObjectName(QStringLiteral("feel_level_combo"));
    for (int level = FEEL_ALERT_LEVEL_LOWEST; level <= FEEL_ALERT_LEVEL_HIGHEST; ++level)
        feel_level_combo->addItem(QStringLiteral("%1 (%2)").arg(roman_level(level), level_words(level)));
    place_form->addRow(QStringLiteral("From level:"), feel_level_combo);
    auto* region_row = new QHBoxLayout;
    region_cb = new QCheckBox(QStringLiteral("any quake of"), places_group);
    region_cb->setObjectName(QStringLiteral("region_cb"));
    region_cb->setStyleSheet(theme::settings_check_style());
    region_cb->setToolTip(QStringLiteral("Alert every quake from this magnitude on within this distance of "
                                         "the place, whether it may be felt or not"));
    region_mag_spin = new QDoubleSpinBox(places_group);
    region_mag_spin->setObjectName(QStringLiteral("region_mag_spin"));
    region_mag_spin->setRange(REGION_MAG_LOWEST, REGION_MAG_HIGHEST);
    region_mag_spin->setSingleStep(0.1);
    region_mag_spin->setDecimals(1);
    region_mag_spin->setPrefix(QStringLiteral("M \u2265 "));
    region_radius_spin = new QSpinBox(places_group);
    region_radius_spin->setObjectName(QStringLiteral("region_radius_spin"));
    region_radius_spin->setRange(int(REGION_RADIUS_MIN_KM), int(REGION_RADIUS_MAX_KM));
    region_radius_spin->setSingleStep(10);
    region_radius_spin->setSuffix(QStringLiteral(" km"));
    // Two rows, so that the page is no wider than the others.
    region_row->addWidget(region_cb);
    region_row->addWidget(region_mag_spin);
    region_row->addStretch(1);
    place_form->addRow(QString(), region_row);
    place_form->addRow(QStringLiteral("Within:"), region_radius_spin);
    places_layout->addLayout(place_form);
    places_error_lbl = new QLabel(places_group);
    places_error_lbl->setObjectName(QStringLiteral("places_error_lbl"));
    places_error_lbl->setStyleSheet(theme::settings_error_style());
    places_error_lbl->setWordWrap(true);
    places_error_lbl->hide();
    places_layout->addWidget(places_error_lbl);

    // The fields write into their place only on the user's changes: `_show_place` fills them with
    // their signals blocked.
    connect(places_list, &QListWidget::currentRowChanged, this, &SettingsDialog::_show_place);
    connect(add_place_btn, &QPushButton::clicked, this, &SettingsDialog::_add_place);
    connect(remove_place_btn, &QPushButton::clicked, this, &SettingsDialog::_remove_place);
    connect(place_name_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        _edit_place([&text](Place& place) { place.name = text; });
        if (QListWidgetItem* item = places_list->currentItem())
            item->setText(place_row_text(_places[places_list->currentRow()]));
    });
    connect(place_lat_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double lat) { _edit_place([lat](Place& place) { place.point.lat = lat; }); });
    connect(place_lon_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double lon) { _edit_place([lon](Place& place) { place.point.lon = lon; }); });
    connect(feel_alert_cb, &QCheckBox::toggled, this, [this](bool on) {
        feel_level_combo->setEnabled(on);
        _edit_place([on](Place& place) { place.feel.enabled = on; });
    });
    connect(feel_level_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        _edit_place([index](Place& place) { place.feel.level = FEEL_ALERT_LEVEL_LOWEST + index; });
    });
    connect(region_cb, &QCheckBox::toggled, this, [this](bool on) {
        region_mag_spin->setEnabled(on);
        region_radius_spin->setEnabled(on);
        _edit_place([on](Place& place) { place.region.enabled = on; });
    });
    connect(region_mag_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double mag) { _edit_place([mag](Place& place) { place.region.min_mag = mag; }); });
    connect(region_radius_spin, &QSpinBox::valueChanged, this,
            [this](int km) { _edit_place([km](Place& place) { place.region.radius_km = km; }); });
    places_list->setCurrentRow(_places.isEmpty() ? -1 : 0);
    _show_place(places_list->currentRow());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &SettingsDialog::_apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    // One page per subject keeps the dialog short enough for a laptop screen whatever the groups
    // add; the groups the dialog began with stay on the first page.
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("settings_pages"));
    general_page = settings_page(pages, "general_page", {opacity_group, detection_group});
    places_page = settings_page(pages, "places_page", {places_group});
    desktop_page = settings_page(pages, "desktop_page", {display_group, quiet_group, desktop_group});
    pages->addTab(general_page, QStringLiteral("General"));
    pages->addTab(places_page, QStringLiteral("Places"));
    pages->addTab(desktop_page, QStringLiteral("Desktop"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
    // The desktop's font may need more than the minimum width.
    fit_to_layout(this);

    _parent = parent;
    _applied_opacity = opacity;
    _kept = {opacity_slider->value(), opacity, interval_spin->value(), interval_sec,
             min_mag_spin->value(),   min_mag};
    setWindowOpacity(std::clamp(opacity, OPACITY_MIN, OPACITY_MAX));
}

void SettingsDialog::_live_opacity(int value)
{
    const double opacity = value / 100.0;
    setWindowOpacity(opacity);
    if (_parent)
        emit opacity_changed(opacity);
}

void SettingsDialog::_apply()
{
    if (!_parent)
        return;
    // Nothing else is applied while the places cannot be kept: the message says why.
    places_error_lbl->hide();
    emit places_requested(_places);
    if (!places_error_lbl->isHidden())
        return;
    // Untouched controls keep what the file holds (600 s shows as 180 s, M 6.25 as 6.3).
    if (opacity_slider->value() != _kept.opacity_percent) {
        _kept.opacity_percent = opacity_slider->value();
        _kept.opacity = opacity_slider->value() / 100.0;
    }
    if (interval_spin->value() != _kept.shown_interval_sec) {
        _kept.shown_interval_sec = interval_spin->value();
        _kept.interval_sec = interval_spin->value();
    }
    if (min_mag_spin->value() != _kept.shown_min_mag) {
        _kept.shown_min_mag = min_mag_spin->value();
        _kept.min_mag = min_mag_spin->value();
    }
    const double opacity = _kept.opacity;
    const auto minute_of = [](const QTimeEdit* edit) {
        return edit->time().hour() * 60 + edit->time().minute();
    };
    emit preferences_requested(DisplayUnits{.local_time = times_combo->currentIndex() == 1,
                                            .miles = distances_combo->currentIndex() == 1},
                               QuietHours{.enabled = quiet_hours_cb->isChecked(),
                                          .from_minute = minute_of(quiet_from_edit),
                                          .to_minute = minute_of(quiet_to_edit)});
    emit alerting_requested(one_alert_cb->isChecked(), quiet_aftershocks_cb->isChecked());
    emit tsunami_requested(tsunami_cb->isChecked());
    emit apply_requested(opacity, _kept.interval_sec, _kept.min_mag, realtime_cb->isChecked());
    _applied_opacity = opacity;
    _apply_start_at_login();
}

void SettingsDialog::_apply_start_at_login()
{
    const bool wanted = start_at_login_cb->isChecked();
    if (wanted == _autostart.exists())
        return;
    if (wanted ? _autostart.write() : _autostart.remove())
        return;
    const QString path = QDir::toNativeSeparators(_autostart.file_path());
    QMessageBox::warning(
        this, QStringLiteral("Start at login"),
        wanted ? QStringLiteral("Could not write %1.\nVarnholt will not start at login.").arg(path)
               : QStringLiteral("Could not remove %1.\nVarnholt will still start at login.").arg(path));
    start_at_login_cb->setChecked(_autostart.exists());
}

void SettingsDialog::refuse_places(const QString& reason)
{
    places_error_lbl->setText(reason);
    places_error_lbl->show();
    // Apply may be pressed on another page: the message has to be seen.
    pages->setCurrentWidget(places_page);
    // The page keeps no room for a message, which would squeeze the fields: the dialog grows by
    // what the message needs.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalMinimumSize().height();
    if (needed > height())
        resize(width(), needed);
}

void SettingsDialog::_show_place(int row)
{
    const bool shown = row >= 0 && row < _places.size();
    const Place place = shown ? _places[row] : Place{};
    const QList<QWidget*> fields{place_name_edit,  place_lat_spin, place_lon_spin,  feel_alert_cb,
                                 feel_level_combo, region_cb,      region_mag_spin, region_radius_spin};
    for (QWidget* field : fields)
        field->setEnabled(shown);
    {
        // Blocked, so that filling the fields rounds nothing into the place.
        const QSignalBlocker b1(place_name_edit), b2(place_lat_spin), b3(place_lon_spin), b4(feel_alert_cb),
            b5(feel_level_combo), b6(region_cb), b7(region_mag_spin), b8(region_radius_spin);
        place_name_edit->setText(place.name);
        place_lat_spin->setValue(place.point.lat);
        place_lon_spin->setValue(place.point.lon);
        feel_alert_cb->setChecked(place.feel.enabled);
        feel_level_combo->setCurrentIndex(
            std::clamp(place.feel.level, FEEL_ALERT_LEVEL_LOWEST, FEEL_ALERT_LEVEL_HIGHEST) -
            FEEL_ALERT_LEVEL_LOWEST);
        region_cb->setChecked(place.region.enabled);
        region_mag_spin->setValue(place.region.min_mag);
        region_radius_spin->setValue(static_cast<int>(std::lround(place.region.radius_km)));
    }
    feel_level_combo->setEnabled(shown && place.feel.enabled);
    region_mag_spin->setEnabled(shown && place.region.enabled);
    region_radius_spin->setEnabled(shown && place.region.enabled);
    add_place_btn->setEnabled(_places.size() < PLACES_MAX);
    remove_place_btn->setEnabled(shown);
}

void SettingsDialog::_edit_place(const std::function<void(Place&)>& edit)
{
    const int row = places_list->currentRow();
    if (row >= 0 && row < _places.size())
        edit(_places[row]);
}

void SettingsDialog::_add_place()
{
    if (_places.size() >= PLACES_MAX)
        return;
    _places.append(
        Place{.name = new_place_name(_places), .point = {}, .feel = _new_place_feel, .region = {}});
    places_list->addItem(place_row_text(_places.last()));
    places_list->setCurrentRow(int(_places.size()) - 1);
    place_name_edit->setFocus();
    place_name_edit->selectAll();
}

void SettingsDialog::_remove_place()
{
    const int row = places_list->currentRow();
    if (row < 0 || row >= _places.size())
        return;
    _places.removeAt(row);
    // Taking the row selects its neighbour, whose fields then show.
    delete places_list->takeItem(row);
    _show_place(places_list->currentRow());
}

void SettingsDialog::reject()
{
    if (_parent && std::abs(_parent->windowOpacity() - _applied_opacity) > OPACITY_TOLERANCE)
        emit opacity_changed(_applied_opacity);
    QDialog::reject();
}

} // namespace varnholt
