#include "ui/health_line.h"

#include "monitoring/agency_health.h"
#include "monitoring/monitor.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <utility>

namespace varnholt {

HealthLine::HealthLine(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto part = [this, row](const char* name) {
        auto* label = named(new QLabel(this), name);
        label->setStyleSheet(theme::health_line_style());
        row->addWidget(label);
        return label;
    };
    const auto separator = [this, row] {
        auto* label = new QLabel(HEALTH_SEPARATOR, this);
        label->setStyleSheet(theme::health_line_style());
        row->addWidget(label);
        return label;
    };
    usgs_health_label = part("usgs_health_label");
    separator();
    emsc_health_label = part("emsc_health_label");
    separator();
    geonet_health_label = part("geonet_health_label");
    tsunami_separator = separator();
    tsunami_health_label = part("tsunami_health_label");
    for (QLabel* label : {usgs_health_label, emsc_health_label, geonet_health_label})
        label->installEventFilter(this);
    quiet_label = part("quiet_label");
    quiet_label->setContentsMargins(12, 0, 0, 0);
    row->addStretch();
}

void HealthLine::show_health(const Monitor& monitor, const QString& quiet_text)
{
    _monitor = &monitor;
    const StreamHealth stream = monitor.stream_health();
    for (const auto& [label, agency] : {std::pair{usgs_health_label, Agency::Usgs},
                                        {emsc_health_label, Agency::Emsc},
                                        {geonet_health_label, Agency::GeoNet}}) {
        const AgencyHealth& health = monitor.health(agency);
        label->setText(agency_health_text(health, agency == Agency::Emsc ? &stream : nullptr));
        label->setStyleSheet(theme::health_line_style(health.outage()));
    }
    _show_agency_tooltips();
    // The tsunami centres' feeds show only while they are polled.
    const AgencyHealth* tsunami = monitor.tsunami_health();
    tsunami_separator->setVisible(tsunami != nullptr);
    tsunami_health_label->setVisible(tsunami != nullptr);
    if (tsunami) {
        tsunami_health_label->setText(agency_health_text(*tsunami));
        tsunami_health_label->setToolTip(agency_health_tooltip(*tsunami));
        tsunami_health_label->setStyleSheet(theme::health_line_style(tsunami->outage()));
    }
    quiet_label->setText(quiet_text);
}

void HealthLine::_show_agency_tooltips()
{
    if (!_monitor)
        return;
    const StreamHealth stream = _monitor->stream_health();
    for (const auto& [label, agency] : {std::pair{usgs_health_label, Agency::Usgs},
                                        {emsc_health_label, Agency::Emsc},
                                        {geonet_health_label, Agency::GeoNet}}) {
        label->setToolTip(
            agency_health_tooltip(_monitor->health(agency), agency == Agency::Emsc ? &stream : nullptr,
                                  _monitor->nearby_health(agency), _monitor->next_request_in_ms(agency)));
    }
}

bool HealthLine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        _show_agency_tooltips();
    return QWidget::eventFilter(watched, event);
}

} // namespace varnholt
