#pragma once

#include "catalogue/quake_event.h"
#include "sources/tsunami/tsunami_message.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace varnholt {

// Every tsunami message seen, since each centre's feed shows only its latest one, and the quake
// each centre's event is about. The first message of an event (a centre and an event code) that
// matches a listed quake ties the event to it, and later messages of that event follow it without
// being matched again; the tie is kept even when the quake later leaves the list. A message that
// matches no quake is kept all the same.
class TsunamiMessages
{
public:
    enum class Added
    {
        Unchanged,
        New,
        Changed,
    };

    // Keeps a message read from a feed or a CAP document. A message kept before (same centre,
    // event code, message number and product code) is replaced when the new copy differs, unless
    // the kept copy was completed from its CAP document and the new one was not.
    Added add(const TsunamiMessage& message);

    // Ties each event that has no quake yet to the listed quake one of its messages matches
    // (`match_tsunami_message`), trying them in the order they were issued. Returns the keys of
    // the events tied now (`tsunami_event_key`).
    QStringList match(const QuakeEventList& quakes);

    // The quake the message's event is tied to.
    std::optional<QString> quake_of(const TsunamiMessage& message) const;

    // Every message kept, in the order first seen.
    const QList<TsunamiMessage>& messages() const;
    // The messages of the events tied to the quake, in the order they were issued.
    QList<TsunamiMessage> messages_of_quake(const QString& quake_id) const;
    // The latest message about the quake, of either centre.
    std::optional<TsunamiMessage> latest_of_quake(const QString& quake_id) const;
    // The latest message of an event.
    std::optional<TsunamiMessage> latest_of_event(const QString& event_key) const;
    // The latest message of each event tied to no quake, as the map shows them on their own.
    QList<TsunamiMessage> unmatched_latest() const;

    // Forgets the events whose latest message was issued before `instant`, with their ties.
    void forget_issued_before(UtcMicros instant);

private:
    QList<TsunamiMessage> _messages;
    QHash<QString, QString> _quake_of_event; // event key -> quake id
};

// Issued later; of two issued at once, the higher message number.
bool tsunami_message_later(const TsunamiMessage& a, const TsunamiMessage& b);

} // namespace varnholt
