#include "monitoring/tsunami_messages.h"

#include "monitoring/tsunami_matching.h"

#include <QSet>
#include <algorithm>

namespace varnholt {

namespace {

bool issued_before(const TsunamiMessage& a, const TsunamiMessage& b)
{
    return tsunami_message_later(b, a);
}

} // namespace

bool tsunami_message_later(const TsunamiMessage& a, const TsunamiMessage& b)
{
    if (a.issue_time != b.issue_time)
        return a.issue_time > b.issue_time;
    return a.message_number > b.message_number;
}

TsunamiMessages::Added TsunamiMessages::add(const TsunamiMessage& message)
{
    const QString key = tsunami_message_key(message);
    for (TsunamiMessage& kept : _messages) {
        if (tsunami_message_key(kept) != key)
            continue;
        if (kept == message ||
            (kept.msg_type != TsunamiMsgType::Unknown && message.msg_type == TsunamiMsgType::Unknown))
            return Added::Unchanged;
        kept = message;
        return Added::Changed;
    }
    _messages.append(message);
    return Added::New;
}

QStringList TsunamiMessages::match(const QuakeEventList& quakes)
{
    QList<TsunamiMessage> untied;
    for (const TsunamiMessage& m : _messages) {
        if (!_quake_of_event.contains(tsunami_event_key(m)))
            untied.append(m);
    }
    std::stable_sort(untied.begin(), untied.end(), issued_before);
    QStringList tied;
    for (const TsunamiMessage& m : untied) {
        const QString event = tsunami_event_key(m);
        if (_quake_of_event.contains(event))
            continue;
        if (std::optional<QString> quake = match_tsunami_message(m, quakes)) {
            _quake_of_event.insert(event, *quake);
            tied.append(event);
        }
    }
    return tied;
}

std::optional<QString> TsunamiMessages::quake_of(const TsunamiMessage& message) const
{
    const auto it = _quake_of_event.constFind(tsunami_event_key(message));
    if (it == _quake_of_event.constEnd())
        return std::nullopt;
    return *it;
}

const QList<TsunamiMessage>& TsunamiMessages::messages() const
{
    return _messages;
}

QList<TsunamiMessage> TsunamiMessages::messages_of_quake(const QString& quake_id) const
{
    QList<TsunamiMessage> out;
    for (const TsunamiMessage& m : _messages) {
        if (quake_of(m) == quake_id)
            out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), issued_before);
    return out;
}

std::optional<TsunamiMessage> TsunamiMessages::latest_of_quake(const QString& quake_id) const
{
    const QList<TsunamiMessage> all = messages_of_quake(quake_id);
    if (all.isEmpty())
        return std::nullopt;
    return all.last();
}

std::optional<TsunamiMessage> TsunamiMessages::latest_of_event(const QString& event_key) const
{
    std::optional<TsunamiMessage> latest;
    for (const TsunamiMessage& m : _messages) {
        if (tsunami_event_key(m) == event_key && (!latest || tsunami_message_later(m, *latest)))
            latest = m;
    }
    return latest;
}

QList<TsunamiMessage> TsunamiMessages::unmatched_latest() const
{
    QList<TsunamiMessage> out;
    QSet<QString> done;
    for (const TsunamiMessage& m : _messages) {
        const QString event = tsunami_event_key(m);
        if (_quake_of_event.contains(event) || done.contains(event))
            continue;
        done.insert(event);
        out.append(*latest_of_event(event));
    }
    return out;
}

void TsunamiMessages::forget_issued_before(UtcMicros instant)
{
    QSet<QString> stale;
    for (const TsunamiMessage& m : _messages) {
        const QString event = tsunami_event_key(m);
        if (!stale.contains(event) && latest_of_event(event)->issue_time < instant)
            stale.insert(event);
    }
    _messages.removeIf([&](const TsunamiMessage& m) { return stale.contains(tsunami_event_key(m)); });
    for (const QString& event : stale)
        _quake_of_event.remove(event);
}

} // namespace varnholt
