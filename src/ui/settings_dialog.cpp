#include "ui/settings_dialog.h"

#include "monitoring/shaking_at_home.h"
#include "platform/executable_path.h"
#include "platform/number_text.h"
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
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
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

QLineEdit* coordinate_edit(const char* name, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(theme::settings_field_style());
    return edit;
}

// A decimal number with a point, as the settings file writes it; absent for anything else.
std::optional<double> coordinate(const QString& text)
{
    QLocale c_locale = QLocale::c();
    c_locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c_locale.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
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
                               bool realtime_stream, const std::optional<GeoPoint>& home,
                               const DisplayUnits& units, const QuietHours& quiet_hours,
                               bool one_alert_per_quake, const FeelAlert& feel_alert, bool tsunami_messages,
                               bool quiet_aftershocks)
    : QDialog(parent), _autostart(program_path_for(executable_path()))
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
        QStringLiteral("After an alert of M 5.5 or more, count the small quakes near home in its aftershock "
                       "zone for 7 days instead of alerting each; those within M 1.5 of it or expected "
                       "at level V or more at home still alert"));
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

    auto* home_group = new QGroupBox(QStringLiteral("Home"), this);
    home_group->setObjectName(QStringLiteral("home_group"));
    auto* home_form = new QFormLayout(home_group);
    home_lat_edit = coordinate_edit("home_lat_edit", QStringLiteral("-90 to 90, north positive"), home_group);
    home_lon_edit =
        coordinate_edit("home_lon_edit", QStringLiteral("-180 to 180, east positive"), home_group);
    if (home) {
        home_lat_edit->setText(number_text(home->lat));
        home_lon_edit->setText(number_text(home->lon));
    }
    home_form->addRow(QStringLiteral("Latitude:"), home_lat_edit);
    home_form->addRow(QStringLiteral("Longitude:"), home_lon_edit);
    clear_home_btn = new QPushButton(QStringLiteral("Clear home"), home_group);
    clear_home_btn->setObjectName(QStringLiteral("clear_home_btn"));
    connect(clear_home_btn, &QPushButton::clicked, this, [this] {
        home_lat_edit->clear();
        home_lon_edit->clear();
        home_error_lbl->hide();
    });
    home_form->addRow(QString(), clear_home_btn);
    home_error_lbl = new QLabel(home_group);
    home_error_lbl->setObjectName(QStringLiteral("home_error_lbl"));
    home_error_lbl->setStyleSheet(theme::settings_error_style());
    home_error_lbl->setWordWrap(true);
    home_error_lbl->hide();
    home_form->addRow(home_error_lbl);
    feel_alert_cb = new QCheckBox(QStringLiteral("Also alert when I may feel it"), home_group);
    feel_alert_cb->setObjectName(QStringLiteral("feel_alert_cb"));
    feel_alert_cb->setChecked(feel_alert.enabled);
    feel_alert_cb->setStyleSheet(theme::settings_check_style());
    feel_alert_cb->setToolTip(QStringLiteral("Alert a quake below the minimum magnitude when the shaking "
                                             "expected at home reaches the level"));
    home_form->addRow(feel_alert_cb);
    feel_level_combo = new QComboBox(home_group);
    feel_level_combo->setObjectName(QStringLiteral("feel_level_combo"));
    for (int level = FEEL_ALERT_LEVEL_LOWEST; level <= FEEL_ALERT_LEVEL_HIGHEST; ++level)
        feel_level_combo->addItem(QStringLiteral("%1 (%2)").arg(roman_level(level), level_words(level)));
    feel_level_combo->setCurrentIndex(
        std::clamp(feel_alert.level, FEEL_ALERT_LEVEL_LOWEST, FEEL_ALERT_LEVEL_HIGHEST) -
        FEEL_ALERT_LEVEL_LOWEST);
    feel_level_combo->setEnabled(feel_alert.enabled);
    connect(feel_alert_cb, &QCheckBox::toggled, feel_level_combo, &QWidget::setEnabled);
    home_form->addRow(QStringLiteral("From level:"), feel_level_combo);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &SettingsDialog::_apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    // One page per subject keeps the dialog short enough for a laptop screen whatever the groups
    // add; the groups the dialog began with stay on the first page.
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("settings_pages"));
    general_page = settings_page(pages, "general_page", {opacity_group, detection_group});
    home_page = settings_page(pages, "home_page", {home_group});
    desktop_page = settings_page(pages, "desktop_page", {display_group, quiet_group, desktop_group});
    pages->addTab(general_page, QStringLiteral("General"));
    pages->addTab(home_page, QStringLiteral("Home"));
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
    // Nothing is applied while the home fields cannot be used: the message says why.
    const auto home = _home_from_fields();
    if (const QString* refusal = std::get_if<QString>(&home)) {
        home_error_lbl->setText(*refusal);
        home_error_lbl->show();
        // Apply may be pressed on another page: the message has to be seen.
        pages->setCurrentWidget(home_page);
        return;
    }
    home_error_lbl->hide();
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
    emit preferences_requested(
        DisplayUnits{.local_time = times_combo->currentIndex() == 1,
                     .miles = distances_combo->currentIndex() == 1},
        QuietHours{.enabled = quiet_hours_cb->isChecked(),
                   .from_minute = minute_of(quiet_from_edit),
                   .to_minute = minute_of(quiet_to_edit)},
        FeelAlert{.enabled = feel_alert_cb->isChecked(),
                  .level = FEEL_ALERT_LEVEL_LOWEST + feel_level_combo->currentIndex()});
    emit alerting_requested(one_alert_cb->isChecked(), quiet_aftershocks_cb->isChecked());
    emit tsunami_requested(tsunami_cb->isChecked());
    emit apply_requested(opacity, _kept.interval_sec, _kept.min_mag, realtime_cb->isChecked(),
                         std::get<std::optional<GeoPoint>>(home));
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

std::variant<std::optional<GeoPoint>, QString> SettingsDialog::_home_from_fields() const
{
    const QString lat_text = home_lat_edit->text().trimmed();
    const QString lon_text = home_lon_edit->text().trimmed();
    if (lat_text.isEmpty() && lon_text.isEmpty())
        return std::optional<GeoPoint>();
    if (lat_text.isEmpty() || lon_text.isEmpty())
        return QStringLiteral("Enter both latitude and longitude for home, or clear both.");
    // Each coordinate alone against the settings file's rule, so the message can name it.
    const std::optional<double> lat = coordinate(lat_text);
    if (!lat || !valid_home(*lat, 0.0))
        return QStringLiteral("Home latitude must be a number from -90 to 90, such as 52.52.");
    const std::optional<double> lon = coordinate(lon_text);
    if (!lon || !valid_home(0.0, *lon))
        return QStringLiteral("Home longitude must be a number from -180 to 180, such as 13.40.");
    return std::optional<GeoPoint>(GeoPoint{*lat, *lon});
}

void SettingsDialog::reject()
{
    if (_parent && std::abs(_parent->windowOpacity() - _applied_opacity) > OPACITY_TOLERANCE)
        emit opacity_changed(_applied_opacity);
    QDialog::reject();
}

} // namespace varnholt
