#pragma once

#include "catalogue/quake_event.h"
#include "storage/quake_log_rows.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace varnholt {

// The header record of the quake log, in column order.
inline const QStringList QUAKE_LOG_COLUMNS = {QStringLiteral("logged_at_local"),
                                              QStringLiteral("event_time_utc"),
                                              QStringLiteral("mag"),
                                              QStringLiteral("place"),
                                              QStringLiteral("lat"),
                                              QStringLiteral("lon"),
                                              QStringLiteral("depth_km"),
                                              QStringLiteral("event_id"),
                                              QStringLiteral("url"),
                                              QStringLiteral("note")};

// The ten fields logged for `entry`, written at local time `logged_at_local`.
QStringList quake_log_fields(const QuakeEvent& entry, const QString& note, const QDateTime& logged_at_local);

// Appends one record for `entry` to the log at `log_path`, with the header first when the file is
// missing or empty. The file is opened and closed again for this one write, and its folder is not
// created. Never fails: a write that cannot be done is dropped silently.
void log_quake_event(const QString& log_path, const QuakeEvent& entry, const QString& note = QString());

// Every row of the log at `log_path`, read whole on each call. A missing or unreadable file gives
// no rows; bytes that are not UTF-8 end the reading with the rows before them.
QuakeLogRows read_quake_log(const QString& log_path);

} // namespace varnholt
