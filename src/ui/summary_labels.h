#pragma once

#include "catalogue/display_units.h"
#include "catalogue/quake_event.h"
#include "sources/nearby_requests.h"

#include <QWidget>

class QLabel;

namespace varnholt {

/**
 * The lines at the top of the main window: the status, the line given to stand under it (the
 * health line), the count of the list, its latest event in four lines, and the poll interval.
 *
 * The texts are the core's and `event_texts`'; the labels only show them, the status in the
 * monitoring or outage colour and the latest magnitude in its band's.
 */
class SummaryLabels : public QWidget
{
    Q_OBJECT

public:
    // `under_status` moves into these lines, right under the status.
    explicit SummaryLabels(QWidget* under_status, QWidget* parent = nullptr);

    // The list the window shows now, as `Monitor::list_changed` hands it over. An empty list keeps
    // the latest event's lines as they were.
    void show_list(const QuakeEventList& events, double min_mag, bool seeded, const NearbyWatch& watch,
                   const DisplayUnits& units);
    void show_poll_interval(int poll_interval_sec);

private:
    friend class TestQuakeApp;
    friend class TestQuakeAppAlerts;
    friend class TestQuakeAppPush;

    void _show_latest_event(const QuakeEvent& latest, const DisplayUnits& units);

    QLabel* status_label = nullptr;
    QLabel* count_label = nullptr;
    QLabel* latest_label = nullptr;
    QLabel* latest_place = nullptr;
    QLabel* time_label = nullptr;
    QLabel* coords_label = nullptr;
    QLabel* autoupdate_label = nullptr;
};

} // namespace varnholt
