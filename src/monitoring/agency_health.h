#pragma once

#include "catalogue/agency.h"
#include "sources/emsc/emsc_push_message.h"

#include <QString>
#include <optional>

namespace varnholt {

// What is known about one agency's answers since the program started.
struct AgencyHealth
{
    // "USGS", "EMSC", "GeoNet".
    QString name{};
    // At least one request has ended.
    bool answered = false;
    // The last request was read whole.
    bool ok = false;
    std::optional<UtcMicros> last_good{};
    // The most recent failure, in words, and when it happened.
    QString last_error{};
    std::optional<UtcMicros> last_error_at{};

    // Takes in how the latest request went.
    void record(const AgencyOutcome& outcome);
    // The last request failed: the health line marks the source "✗" in the outage colour.
    bool outage() const
    {
        return answered && !ok;
    }
};

// The real-time connection as the health line shows it.
struct StreamHealth
{
    StreamState state = StreamState::Off;
    QString last_error{};
    std::optional<UtcMicros> live_since{};
};

// "USGS ✓", "GeoNet ✗", "EMSC ✓ live"; "…" before the first answer. The stream's word follows
// the EMSC mark unless the stream is off.
QString agency_health_text(const AgencyHealth& agency, const StreamHealth* stream = nullptr);
// The lines of the source's tooltip: its name ("GeoNet: outage" while the last request failed), its
// last good answer, its last error, when it is asked next while that is when its copy expires
// (`next_request_ms` from now), the health of its requests around home while they are asked, and
// the stream's state.
QString agency_health_tooltip(const AgencyHealth& agency, const StreamHealth* stream = nullptr,
                              const AgencyHealth* nearby = nullptr,
                              std::optional<qint64> next_request_ms = std::nullopt);
// "next request in 12 s, when its copy expires", the seconds rounded up.
QString next_request_line(qint64 next_request_ms);
// The tooltip's line for an agency's request around home: "Near home: last good answer …", with
// the last error when the latest request failed.
QString nearby_health_line(const AgencyHealth& nearby);
// Separator of the sources in the health line, "USGS ✓ · EMSC ✓ live · GeoNet ✗".
extern const QString HEALTH_SEPARATOR;

} // namespace varnholt
