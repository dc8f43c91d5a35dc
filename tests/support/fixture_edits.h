#pragma once

#include "catalogue/event_helpers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace varnholt::test {

// An ISO 8601 instant that a test knows to be valid.
inline UtcMicros at(const char* iso)
{
    return *_parse_iso_to_dt(QString::fromLatin1(iso));
}

// A recorded document with some of its text changed, for a case no recording shows; a change whose
// text the document lacks stops the test run, so that a changed fixture cannot silently test nothing.
inline QByteArray replaced(QByteArray text, const QList<QPair<QByteArray, QByteArray>>& changes)
{
    for (const auto& [from, to] : changes) {
        if (!text.contains(from))
            qFatal("fixture lacks %s", from.constData());
        text.replace(from, to);
    }
    return text;
}

} // namespace varnholt::test
