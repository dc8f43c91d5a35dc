/*
 * Stacks the text lines that sum up the quake list in one column and rewrites them in place. The
 * constructor fills in placeholders; each show_list call then sets the status and count, and
 * passes the first event on for the remaining event lines. The poll interval line stays empty
 * until show_poll_interval is called, and list updates leave it alone.
 */
#include "ui/summary_labels.h"

#include "platform/number_text.h"
#include "ui/event_texts.h"
#include "ui/magnitude_bands.h"
#include "ui/theme.h"
#include "ui/widget_helpers.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace varnholt {

namespace {

// The latest-event label has no uncoloured band: everything below 6 is yellow.
QString latest_label_style(double mag)
{
    // Band 0 is raised to 1, while a higher band, say 2, passes through unchanged.
    return theme::latest_label_style(band_colour(std::max(magnitude_band(mag), 1)));
}

} // namespace

SummaryLabels::SummaryLabels(QWidget* under_status, QWidget* parent) : QWidget(parent)
{
    status_label = make_label("status_label", QStringLiteral("Status: Starting\u2026"), this);
    count_label = make_label("count_label", QStringLiteral("M5+ (last day): -"), this);
    latest_label = make_label("latest_label", QStringLiteral("Latest: -"), this);
    latest_place = make_label("latest_place", QStringLiteral("Place: -"), this);
    // A long place name breaks onto further lines instead of forcing the column wider.
    latest_place->setWordWrap(true);
    time_label = make_label("time_label", QStringLiteral("Event time: -"), this);
    coords_label = make_label("coords_label", QStringLiteral("Coords / Depth: -"), this);
    autoupdate_label = make_label("autoupdate_label", QString(), this, false);

    // No margins, and the spacing of the window's own column, so the lines stand as they would in it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(status_label);
    // The layout reparents this widget to the summary, which from then on deletes it along with
    // its own labels.
    column->addWidget(under_status);
    for (QLabel* label :
         {count_label, latest_label, latest_place, time_label, coords_label, autoupdate_label})
        column->addWidget(label);
}

void SummaryLabels::show_list(const QuakeEventList& events, double min_mag, bool seeded,
                              const NearbyWatch& watch, const DisplayUnits& units)
{
    status_label->setText(list_status_text(events, min_mag, seeded));
    // The colour depends on the list alone; `seeded` affects only the wording.
    status_label->setStyleSheet(events.isEmpty() ? theme::status_outage_style()
                                                 : theme::status_monitoring_style());
    count_label->setText(count_text(events, watch, min_mag, mag_label(min_mag)));
    // first() needs a non-empty list, and the newest event must lead it. With an empty list the
    // event lines keep their previous text.
    if (!events.isEmpty())
        _show_latest_event(events.first(), units);
}

void SummaryLabels::show_poll_interval(int poll_interval_sec)
{
    autoupdate_label->setText(autoupdate_text(poll_interval_sec));
}

void SummaryLabels::_show_latest_event(const QuakeEvent& latest, const DisplayUnits& units)
{
    latest_label->setText(QStringLiteral("Latest: M ") + fixed_text(latest.mag, 1));
    latest_label->setStyleSheet(latest_label_style(latest.mag));
    latest_place->setText(latest_place_text(latest));
    time_label->setText(QStringLiteral("Event time: ") + display_event_time(latest, units));
    coords_label->setText(latest_coords_text(latest));
}

} // namespace varnholt
