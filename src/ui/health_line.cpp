#include "ui/health_line.h"

#include "monitoring/agency_health.h"
#include "monitoring/monitor.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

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
    quiet_label = part("quiet_label");
    quiet_label->setContentsMargins(12, 0, 0, 0);
    row->addStretch();
}

void HealthLine::show_health(const Monitor& monitor, const QString& quiet_text)
{
    const StreamHealth stream = monitor.stream_health();
    for (const auto& [label, agency] : {std::pair{usgs_health_label, Agency::Usgs},
                                        {emsc_health_label, Agency::Emsc},
                                        {geonet_health_label, Agency::GeoNet}}) {
        const AgencyHealth& health = monitor.health(agency);
        const StreamHealth* shown_stream = agency == Agency::Emsc ? &stream : nullptr;
        label->setText(agency_health_text(health, shown_stream));
        label->setToolTip(agency_health_tooltip(health, shown_stream, monitor.nearby_health(agency)));
        label->setStyleSheet(theme::health_line_style(health.outage()));
    }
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

} // namespace varnholt
