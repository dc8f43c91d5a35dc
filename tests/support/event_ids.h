#pragma once

#include "catalogue/quake_event.h"

#include <QStringList>

namespace varnholt::test {

// The identifiers of `events`, in their order: what most list comparisons need to see.
inline QStringList event_ids(const QuakeEventList& events)
{
    QStringList out;
    for (const QuakeEvent& event : events)
        out << event.id;
    return out;
}

} // namespace varnholt::test
