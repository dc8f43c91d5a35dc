#include "ui/settings_dialog.h"

#include "storage/app_settings.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent, double opacity, int interval_sec, double min_mag,
                               bool realtime_stream)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumWidth(MIN_WIDTH);
    setWindowIcon(parent ? parent->windowIcon() : QIcon());
    setStyleSheet(theme::settings_dialog_style());

    auto* opacity_group = new QGroupBox(QStringLiteral("Window Opacity"), this);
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
    // The dialog's own rules name no check box, and the desktop's text colour may be dark.
    realtime_cb->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(QLatin1String(theme::TEXT)));
    realtime_cb->setToolTip(QStringLiteral("Alert EMSC events within seconds through EMSC's live feed; "
                                           "polling goes on beside it"));
    detection_form->addRow(realtime_cb);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &SettingsDialog::_apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(opacity_group);
    layout->addWidget(detection_group);
    layout->addWidget(buttons);
    // The desktop's font may need more than the minimum width.
    fit_to_layout(this);

    _parent = parent;
    _applied_opacity = opacity;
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
    const double opacity = opacity_slider->value() / 100.0;
    emit apply_requested(opacity, interval_spin->value(), min_mag_spin->value(), realtime_cb->isChecked());
    _applied_opacity = opacity;
}

void SettingsDialog::reject()
{
    if (_parent && std::abs(_parent->windowOpacity() - _applied_opacity) > OPACITY_TOLERANCE)
        emit opacity_changed(_applied_opacity);
    QDialog::reject();
}

} // namespace varnholt
