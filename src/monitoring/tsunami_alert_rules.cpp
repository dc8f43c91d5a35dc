#include "monitoring/tsunami_alert_rules.h"

namespace varnholt {

bool tsunami_message_in_force(const TsunamiMessage& message, UtcMicros now)
{
    if (message.expires)
        return now < *message.expires;
    return now - message.issue_time <= TSUNAMI_IN_FORCE_WITHOUT_EXPIRY_MICROS;
}

bool tsunami_message_warns(const TsunamiMessage& message)
{
    return message.actual && tsunami_category_alerts(message.category);
}

bool tsunami_warning_in_force(const TsunamiMessage& message, UtcMicros now)
{
    return tsunami_message_warns(message) && tsunami_message_in_force(message, now);
}

std::optional<TsunamiAlert> TsunamiAlertRules::judge(const TsunamiMessage& message,
                                                     const std::optional<QString>& quake_id,
                                                     bool quake_alerted, UtcMicros now)
{
    if (!tsunami_warning_in_force(message, now))
        return std::nullopt;
    const QString event = tsunami_event_key(message);
    const auto highest = _highest_notified.constFind(event);
    const bool notify = highest == _highest_notified.constEnd() ||
                        tsunami_category_rank(message.category) > tsunami_category_rank(*highest);
    if (notify)
        _highest_notified.insert(event, message.category);
    const bool alert_quake = quake_id && !quake_alerted && !_quakes_alerted.contains(*quake_id);
    if (alert_quake)
        _quakes_alerted.insert(*quake_id);
    if (!notify && !alert_quake)
        return std::nullopt;
    return TsunamiAlert{message, quake_id, notify, alert_quake};
}

} // namespace varnholt
