#include "ui/event_texts.h"

#include "platform/number_text.h"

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

} // namespace varnholt
