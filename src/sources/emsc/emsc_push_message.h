#pragma once

#include "catalogue/quake_event.h"

#include <QByteArray>

namespace varnholt {

// Real messages are about a kilobyte; anything far larger is not an event and is not read.
inline constexpr qsizetype PUSH_MESSAGE_MAX_BYTES = 256 * 1024;

enum class PushAction
{
    // Not an event message, or one that cannot be read: nothing to do.
    Skip,
    Create,
    Update
};

// Where the real-time connection stands.
enum class StreamState
{
    // Switched off, or shut down.
    Off,
    // The first attempt since it was switched on.
    Connecting,
    Live,
    // Lost, waiting for the next attempt or in it.
    Reconnecting
};

// One message of the EMSC real-time stream.
struct PushMessage
{
    PushAction action = PushAction::Skip;
    // The event exactly as the EMSC answer of a poll would give it; set unless `action` is Skip.
    QuakeEvent event;
};

// Reads `{"action": "create" | "update", "data": <one feature of an EMSC answer>}`. The feature is
// read by the poll's own EMSC feature reader with no threshold, so the event, its identifier
// included, is the one the poll gives. Anything else, a feature without magnitude and messages
// above PUSH_MESSAGE_MAX_BYTES are skipped.
PushMessage parse_push_message(const QByteArray& message);

} // namespace varnholt
