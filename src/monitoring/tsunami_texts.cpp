#include "monitoring/tsunami_texts.h"

#include "catalogue/event_helpers.h"
#include "monitoring/tsunami_alert_rules.h"
#include "platform/number_text.h"

#include <cmath>

namespace varnholt {

namespace {

QString clock_utc(UtcMicros instant)
{
    return format_utc(instant, QStringLiteral("%H:%M UTC"));
}

QString with_centre_and_time(const QString& words, const TsunamiMessage& m, UtcMicros instant)
{
    return QStringLiteral("Tsunami %1 (%2, %3)").arg(words, m.centre, clock_utc(instant));
}

} // namespace

QString tsunami_category_words(TsunamiCategory category)
{
    switch (category) {
    case TsunamiCategory::Warning:
        return QStringLiteral("warning");
    case TsunamiCategory::Advisory:
        return QStringLiteral("advisory");
    case TsunamiCategory::Watch:
        return QStringLiteral("watch");
    case TsunamiCategory::Threat:
        return QStringLiteral("threat message");
    case TsunamiCategory::Information:
        return QStringLiteral("information statement");
    case TsunamiCategory::Cancellation:
        return QStringLiteral("cancellation");
    }
    return {};
}

QString tsunami_popup_line(const TsunamiMessage& m, UtcMicros now)
{
    if (!m.actual)
        return with_centre_and_time(QStringLiteral("test message"), m, m.issue_time);
    if (m.category == TsunamiCategory::Cancellation) {
        const QString what = tsunami_category_alerts(m.named_category)
                                 ? tsunami_category_words(m.named_category)
                                 : QStringLiteral("message");
        return with_centre_and_time(what + QStringLiteral(" cancelled"), m, m.issue_time);
    }
    if (m.category == TsunamiCategory::Information)
        return QStringLiteral("Tsunami information statement (%1): no threat").arg(m.centre);
    if (m.expires && now >= *m.expires)
        return with_centre_and_time(tsunami_category_words(m.category) + QStringLiteral(" expired"), m,
                                    *m.expires);
    return with_centre_and_time(tsunami_category_words(m.category), m, m.issue_time);
}

QString tsunami_popup_tooltip(const TsunamiMessage& m)
{
    if (m.centre == QLatin1String("PTWC") && m.category == TsunamiCategory::Threat)
        return QStringLiteral(
            "PTWC's threat messages advise national authorities, and those authorities decide "
            "the tsunami warnings for their coasts. Follow your national or local authority.");
    return {};
}

QString tsunami_notification_text(const TsunamiMessage& m, const std::optional<QuakeEvent>& quake)
{
    std::optional<double> magnitude = m.magnitude;
    QString place = m.place;
    if (quake) {
        if (std::isfinite(quake->mag))
            magnitude = quake->mag;
        if (!quake->place.trimmed().isEmpty())
            place = quake->place.trimmed();
    }
    const QString head = QStringLiteral("Tsunami %1 (%2)").arg(tsunami_category_words(m.category), m.centre);
    if (!magnitude || !std::isfinite(*magnitude))
        return place.isEmpty() ? head : head + QStringLiteral(": ") + place;
    const QString what = head + QStringLiteral(" for M ") + fixed_text(*magnitude, 1);
    return place.isEmpty() ? what : what + QLatin1Char(' ') + place;
}

QString usgs_tsunami_flag_tooltip()
{
    return QStringLiteral(
        "USGS sets this flag for large earthquakes in the ocean. It is not a tsunami warning: "
        "check tsunami.gov and your local authority.");
}

QString tsunami_bulletin_link_text()
{
    return QStringLiteral("Open bulletin");
}

} // namespace varnholt
