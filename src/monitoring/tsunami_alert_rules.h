#pragma once

#include "sources/tsunami/tsunami_message.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace varnholt {

// How long after its issue a message whose expiry is not known (its CAP document not read) counts
// as in force: the centres renew a warning at least hourly.
inline constexpr UtcMicros TSUNAMI_IN_FORCE_WITHOUT_EXPIRY_MICROS = 2LL * 3600 * 1'000'000;

// What one tsunami message makes the program do.
struct TsunamiAlert
{
    TsunamiMessage message;
    std::optional<QString> quake_id; // the listed quake it is about; absent when none is listed
    // The tsunami notification (balloon) with the popup: the message's category is new for its
    // event (its first alerting message, or an upgrade).
    bool notify = false;
    // The quake's whole alert sequence now (one quake-log record): the quake had not been alerted.
    bool alert_quake = false;
};

// Every decision about what a tsunami message alerts. A Warning, Advisory, Watch or Threat
// message alerts once per rise of its event's category: its first alerting message and each
// upgrade beyond the highest category notified before; a repeat or a downgrade only shows.
// Information statements and cancellations never alert, nor do messages that are not "Actual",
// nor messages no longer in force (past their expiry, or without one, issued more than
// TSUNAMI_IN_FORCE_WITHOUT_EXPIRY_MICROS ago). An alerting message for a quake that is listed
// but has not been alerted alerts that quake through the whole sequence, once; without a listed
// quake the notification goes out with the message's own place and magnitude, and when the quake
// is listed and tied later, judging the event's latest message again alerts the quake then.
class TsunamiAlertRules
{
public:
    // Judges a message (new or completed by its CAP document), or an event's latest message again
    // once the event is tied to its quake. `quake_alerted`: the quake has been alerted before.
    std::optional<TsunamiAlert> judge(const TsunamiMessage& message, const std::optional<QString>& quake_id,
                                      bool quake_alerted, UtcMicros now);

private:
    QHash<QString, TsunamiCategory> _highest_notified; // event key -> highest category notified
    QSet<QString> _quakes_alerted;                     // quakes alerted through the whole sequence here
};

// Whether the message is still in force at `now` (see TsunamiAlertRules).
bool tsunami_message_in_force(const TsunamiMessage& message, UtcMicros now);

// Whether the message is an actual warning, advisory, watch or threat message (not an exercise), the
// kind that marks its quake in the table and on the map.
bool tsunami_message_warns(const TsunamiMessage& message);

// Whether the message warns and is still in force at `now`: the kind that alerts, and that the
// popup shows in red.
bool tsunami_warning_in_force(const TsunamiMessage& message, UtcMicros now);

} // namespace varnholt
