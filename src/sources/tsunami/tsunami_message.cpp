#include "sources/tsunami/tsunami_message.h"

namespace varnholt {

QString tsunami_centre_of_code(const QString& code)
{
    if (code == QLatin1String("PAAQ"))
        return QStringLiteral("NTWC");
    if (code == QLatin1String("PHEB"))
        return QStringLiteral("PTWC");
    return {};
}

QString tsunami_event_key(const TsunamiMessage& message)
{
    return message.centre + QLatin1Char(' ') + message.event_code;
}

QString tsunami_message_key(const TsunamiMessage& message)
{
    return tsunami_event_key(message) + QLatin1Char(' ') + QString::number(message.message_number) +
           QLatin1Char(' ') + message.product_code;
}

bool tsunami_category_alerts(TsunamiCategory category)
{
    switch (category) {
    case TsunamiCategory::Warning:
    case TsunamiCategory::Advisory:
    case TsunamiCategory::Watch:
    case TsunamiCategory::Threat:
        return true;
    case TsunamiCategory::Information:
    case TsunamiCategory::Cancellation:
        return false;
    }
    return false;
}

int tsunami_category_rank(TsunamiCategory category)
{
    switch (category) {
    case TsunamiCategory::Cancellation:
        return 0;
    case TsunamiCategory::Information:
        return 1;
    case TsunamiCategory::Watch:
        return 2;
    case TsunamiCategory::Advisory:
        return 3;
    case TsunamiCategory::Threat:
        return 4;
    case TsunamiCategory::Warning:
        return 5;
    }
    return 0;
}

std::optional<TsunamiCategory> tsunami_category_from_words(const QString& words)
{
    QString w = words.simplified().toLower();
    if (w.startsWith(QLatin1String("tsunami ")))
        w = w.mid(8);
    // The first word decides: "Information Statement", "Threat Message", "Warning".
    const QString first = w.section(QLatin1Char(' '), 0, 0);
    if (first == QLatin1String("warning"))
        return TsunamiCategory::Warning;
    if (first == QLatin1String("advisory"))
        return TsunamiCategory::Advisory;
    if (first == QLatin1String("watch"))
        return TsunamiCategory::Watch;
    if (first == QLatin1String("threat"))
        return TsunamiCategory::Threat;
    if (first == QLatin1String("information"))
        return TsunamiCategory::Information;
    if (first == QLatin1String("cancellation") || first == QLatin1String("cancel"))
        return TsunamiCategory::Cancellation;
    return std::nullopt;
}

} // namespace varnholt
