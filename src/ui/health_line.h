#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace varnholt {

class Monitor;

/**
 * The small line under the main window's status: each agency's state with a tooltip of its own
 * ("USGS ✓ · EMSC ✓ live · GeoNet ✗ · Tsunami ✓", the last while the tsunami centres are
 * polled), then "quiet until 07:00" inside the quiet hours.
 *
 * The texts and tooltips are the core's (`agency_health_text`, `agency_health_tooltip`); the line
 * only shows them, with a failing agency in the outage colour.
 */
class HealthLine : public QWidget
{
    Q_OBJECT

public:
    explicit HealthLine(QWidget* parent = nullptr);

    // Each agency's health as `monitor` knows it now, the real-time stream's beside EMSC, and the
    // quiet-hours text (empty outside them).
    void show_health(const Monitor& monitor, const QString& quiet_text);

protected:
    // Words the agencies' tooltips anew as they open, so that the time of the next request is now's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_agency_tooltips();

    friend class TestQuakeApp;
    friend class TestQuakeAppAlerts;
    friend class TestQuakeAppPush;
    friend class TestSettingsDialog;

    QLabel* usgs_health_label = nullptr;
    QLabel* emsc_health_label = nullptr;
    QLabel* geonet_health_label = nullptr;
    // Shown while the tsunami warning centres' feeds are polled.
    QLabel* tsunami_separator = nullptr;
    QLabel* tsunami_health_label = nullptr;
    QLabel* quiet_label = nullptr;
    QPointer<const Monitor> _monitor;
};

} // namespace varnholt
