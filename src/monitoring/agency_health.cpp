/*
 * Keeps the running result of an agency's requests and words it for the health line and its
 * tooltip. Each outcome is folded into the agency's record, which the text functions only read.
 * They combine it with the state of the real-time stream and a second record for the requests
 * around home; a null pointer or an empty optional leaves that part out.
 */
#include "monitoring/agency_health.h"

#include "catalogue/event_helpers.h"

namespace varnholt {

const QString HEALTH_SEPARATOR = QStringLiteral(" \u00b7 ");

namespace {

QString stream_word(StreamState state)
{
    // Off leaves the switch and ends in the empty string below.
    switch (state) {
    case StreamState::Off:
        break;
    case StreamState::Connecting:
        return QStringLiteral("connecting");
    case StreamState::Live:
        return QStringLiteral("live");
    case StreamState::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    return {};
}

} // namespace

void AgencyHealth::record(const AgencyOutcome& outcome)
{
    answered = true;
    ok = outcome.ok;
    // Each branch leaves the other's fields alone: a success keeps the last error and its time,
    // and a failure keeps the time of the last good answer, so the tooltip can show both.
    if (outcome.ok) {
        last_good = outcome.at;
    } else {
        last_error = outcome.error;
        last_error_at = outcome.at;
    }
}

QString agency_health_text(const AgencyHealth& agency, const StreamHealth* stream)
{
    QString text = agency.name + QLatin1Char(' ');
    // Tested before the result, since `ok` is also false while no request has ended and would show
    // a waiting source as failed.
    if (!agency.answered)
        text += QStringLiteral("\u2026");
    else
        text += agency.ok ? QStringLiteral("\u2713") : QStringLiteral("\u2717");
    if (stream && stream->state != StreamState::Off)
        text += QLatin1Char(' ') + stream_word(stream->state);
    return text;
}

QString agency_health_tooltip(const AgencyHealth& agency, const StreamHealth* stream,
                              const AgencyHealth* nearby, std::optional<qint64> next_request_ms)
{
    // The word beside the mark, for those who cannot tell the marks or their colours apart.
    QStringList lines{agency.outage() ? agency.name + QStringLiteral(": outage") : agency.name};
    if (!agency.answered)
        lines << QStringLiteral("Waiting for the first answer");
    lines << QStringLiteral("Last good answer: ") +
                 (agency.last_good ? format_time_utc(agency.last_good) : QStringLiteral("none yet"));
    // Stays in the tooltip after a recovery, whereas the line for the requests around home drops
    // its error once one succeeds.
    if (agency.last_error_at)
        lines << QStringLiteral("Last error: %1 (%2)")
                     .arg(agency.last_error, format_time_utc(agency.last_error_at));
    if (next_request_ms)
        lines << next_request_line(*next_request_ms);
    if (nearby)
        lines << nearby_health_line(*nearby);
    // An Off stream gets a line here, though the short text omits it.
    if (stream) {
        switch (stream->state) {
        case StreamState::Off:
            lines << QStringLiteral("Real-time stream: off");
            break;
        case StreamState::Connecting:
            lines << QStringLiteral("Real-time stream: connecting");
            break;
        case StreamState::Live:
            lines << QStringLiteral("Real-time stream: live since ") + format_time_utc(stream->live_since);
            break;
        case StreamState::Reconnecting:
            lines << QStringLiteral("Real-time stream: reconnecting") +
                         (stream->last_error.isEmpty() ? QString()
                                                       : QStringLiteral(" (%1)").arg(stream->last_error));
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString next_request_line(qint64 next_request_ms)
{
    // Adding 999 before the integer division rounds up: 12000 ms gives 12 s and 12001 ms gives 13
    // s. A time already past counts as 0 s.
    const qint64 seconds = (std::max<qint64>(0, next_request_ms) + 999) / 1000;
    return QStringLiteral("next request in %1 s, when its copy expires").arg(seconds);
}

QString nearby_health_line(const AgencyHealth& nearby)
{
    if (!nearby.answered)
        return QStringLiteral("Near home: waiting for the first answer");
    QString line = QStringLiteral("Near home: last good answer ") +
                   (nearby.last_good ? format_time_utc(nearby.last_good) : QStringLiteral("none yet"));
    // An outage follows a failed outcome, for which `record` has stored both the error and its
    // time.
    if (nearby.outage())
        line += QStringLiteral("; %1 (%2)").arg(nearby.last_error, format_time_utc(nearby.last_error_at));
    return line;
}

} // namespace varnholt
