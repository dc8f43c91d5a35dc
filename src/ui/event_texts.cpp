#include "ui/event_texts.h"

#include "platform/number_text.h"

#include <algorithm>

namespace varnholt {

QString epicenter_text(const QuakeEvent& event)
{
    if (!event.lat || !event.lon)
        return QStringLiteral("-");
    return fixed_text(event.lat->value, 3) + QStringLiteral("\u00b0, ") + fixed_text(event.lon->value, 3) +
           QStringLiteral("\u00b0");
}

QString depth_text(const QuakeEvent& event)
{
    return event.depth_km ? fixed_text(event.depth_km->value, 1) + QStringLiteral(" km")
                          : QStringLiteral("-");
}

QString mag_label(double min_mag)
{
    return QStringLiteral("M") + fixed_text(min_mag, 1) + QStringLiteral("+");
}

namespace {

QString source_or_mark(const QuakeEvent& event)
{
    return event.source.isEmpty() ? QStringLiteral("?") : event.source;
}

} // namespace

QString list_status_text(const QuakeEventList& events, double min_mag, bool seeded)
{
    const QString threshold = mag_label(min_mag);
    if (events.isEmpty())
        return QStringLiteral("Status: No %1 in last day (or data outage)").arg(threshold);
    if (!seeded)
        return QStringLiteral("Status: Monitoring");
    // Quakes near home below the threshold are counted apart.
    const qsizetype n = std::count_if(events.begin(), events.end(),
                                      [min_mag](const QuakeEvent& event) { return !(event.mag < min_mag); });
    return QStringLiteral("Status: Monitoring%1%2 %3 already known (no auto-popup on startup)")
        .arg(SEPARATOR, QString::number(n), threshold);
}

QString latest_place_text(const QuakeEvent& event)
{
    const QString place = event.place.isEmpty() ? QStringLiteral("-") : event.place;
    return QStringLiteral("Place: %1  [%2]").arg(place, source_or_mark(event));
}

QString latest_coords_text(const QuakeEvent& event)
{
    return QStringLiteral("Epicenter: ") + epicenter_text(event) + SEPARATOR + QStringLiteral("Depth: ") +
           depth_text(event) + SEPARATOR + QStringLiteral("Source: ") + source_or_mark(event);
}

QString autoupdate_text(int poll_interval_sec)
{
    if (poll_interval_sec >= 60 && poll_interval_sec % 60 == 0) {
        const int mins = poll_interval_sec / 60;
        return QStringLiteral("auto updates every %1 minute%2")
            .arg(QString::number(mins), mins == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("auto updates every %1 seconds").arg(poll_interval_sec);
}

} // namespace varnholt
