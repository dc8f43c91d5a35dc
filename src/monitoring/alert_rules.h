#pragma once

#include "catalogue/agency.h"
#include "catalogue/agency_merge.h"
#include "catalogue/quake_event.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace varnholt {

// Why an event is alerted. Every rule that can raise an alert has its own kind, so that the
// window can give each its own words and sound.
enum class AlertKind
{
    // At or above the worldwide minimum magnitude.
    Threshold,
    // Below it, but for the rules of a place: expected to be felt there at the chosen level, or of
    // the place's magnitude within its distance.
    NearHome,
};

// One event to go through the alert sequence.
struct QuakeAlert
{
    QuakeEvent event;
    AlertKind kind = AlertKind::Threshold;
    // The places whose rules the event matched, in the order of the list; the first names the alert.
    QStringList places = {};
    // Alerted for a tsunami warning centre's message: quiet hours do not calm it.
    bool past_quiet_hours = false;
};
using QuakeAlertList = QList<QuakeAlert>;

// A new report of a quake that has already been alerted: it raises no alert of its own, but the
// popup that shows `quake` names it.
struct AlsoReported
{
    QuakeEvent quake;
    QuakeEvent report;
};

// A quake that only the rule about home would alert, in the aftershock zone of an alerted quake
// and not strong enough to alert on its own: listed, and counted on its mainshock's tally.
struct CountedAftershock
{
    QuakeEvent mainshock;
    QuakeEvent aftershock;
};

// An alerted quake whose aftershock zone is open (`aftershock_zone`), with the aftershocks counted
// on it instead of alerted.
struct AftershockTally
{
    // The latest copy of its reports, as the one alert per quake keeps it.
    QuakeEvent mainshock;
    // One report of each quake counted, in the order they came.
    QuakeEventList aftershocks;
    // When it was alerted.
    UtcMicros at = 0;
};

// What the rules decided about a set of new reports.
struct AlertBatch
{
    // Newest first, as the reports came.
    QuakeAlertList alerts;
    QList<AlsoReported> also_reported;
    QList<CountedAftershock> counted_aftershocks;

    bool empty() const
    {
        return alerts.isEmpty() && also_reported.isEmpty() && counted_aftershocks.isEmpty();
    }
};

// How long an alerted quake keeps a new report of it from alerting again: after the alert, and after
// its origin.
inline constexpr std::int64_t ONE_ALERT_WINDOW_US = 48LL * 3600 * 1'000'000;
// An identifier that no agency lists any longer is forgotten once its quake is older than this, far
// beyond every agency's window (EMSC's, 30 hours, is the longest). A report of a quake no newer than
// the newest one forgotten is old news: made known without an alert, whatever its identifier.
inline constexpr std::int64_t KNOWN_WINDOW_US = 72LL * 3600 * 1'000'000;

// The identifiers that name a report as seen: its own and the agency's other ones for it.
QStringList report_ids(const QuakeEvent& event);

// The agency whose report an identifier names, by its prefix; absent for anything else.
std::optional<Agency> agency_of_id(const QString& id);

// Whether the poll would list a pushed event: a finite magnitude at or above the threshold and an
// origin inside the EMSC query's window.
bool pushed_event_listable(const QuakeEvent& event, double min_mag, UtcMicros now);

/**
 * Every decision about which event raises an alert, in one place and without widgets.
 *
 * Seeding is per agency: an agency's first whole answer, an empty one included, makes the events it
 * lists known; from then on its new events alert. Pushed events are EMSC's: until EMSC's first whole
 * answer they wait and become known with it. Events that a lowered threshold brings into an agency's
 * list are made known, not alerted, by the agency's first whole answer at the new threshold; until
 * then they are not judged. With "one alert per quake", a new report that `_events_likely_same`
 * pairs with a quake alerted up to 48 hours after its origin raises no alert and only becomes
 * known; it is paired with the best match of another agency. The small events that may be felt at
 * home are seeded the same way, per agency, by the first answer that holds them all for the home
 * and rule in force, and again whenever the home or the rule changes.
 *
 * With "quiet aftershocks", a quake that only the rule about home would alert, inside the
 * aftershock zone of a quake alerted before (M 5.5 or more, for 7 days), alerts only when its
 * magnitude is within 1.5 of the mainshock's or it may be felt at home at level V or more; else it
 * is counted on the mainshock's tally. A quake at the threshold alerts as always.
 *
 * A report is seen when any of its identifiers (`report_ids`) is; judging it makes all of them seen,
 * with those of the reports the merge joined into it. An answer that held as many events as it may
 * list leaves out older ones: a report older than its oldest event is made known, not alerted.
 */
class AlertRules
{
public:
    void set_one_alert_per_quake(bool on);
    bool one_alert_per_quake() const;
    // Whether the small aftershocks of an alerted quake are counted rather than alerted.
    void set_quiet_aftershocks(bool on);
    bool quiet_aftershocks() const;
    // Where quakes below the threshold are alerted when they may be felt; no home, no such alert.
    void set_nearby_watch(const NearbyWatch& watch);
    const NearbyWatch& nearby_watch() const;
    // Whether an event belongs in the list at `min_mag`: at or above it, or below it and expected
    // to reach the chosen level at home.
    bool listable(const QuakeEvent& event, double min_mag) const;

    // An agency's answer at `min_mag`, as the agency listed it; `whole` when it was read to the end,
    // `nearby_whole` when it holds every event below the threshold that the home and rule in force
    // want listed (the answer around home was read to the end for them). Seeds the agency on its
    // first whole answer, makes known what a lowered threshold brings, and makes known the small
    // events of the first answer that holds them all for the home and rule in force. True when this
    // answer seeded the agency.
    // `cut_before` and `nearby_cut_before` are where the answer and its answer around home were cut
    // (`AgencyOutcome::cut_before`).
    bool take_answer(Agency agency, const QuakeEventList& events, bool whole, double min_mag,
                     bool nearby_whole = true, std::optional<UtcMicros> cut_before = std::nullopt,
                     std::optional<UtcMicros> nearby_cut_before = std::nullopt);
    // The agency's first whole answer has been taken.
    bool seeded(Agency agency) const;
    // Some agency's first whole answer has been taken.
    bool any_seeded() const;
    // The agency's small events that may be felt at home have been made known for the home and
    // rule in force.
    bool nearby_seeded(Agency agency) const;

    // Judges the reports of the list shown now, newest first: each one not yet seen, from a seeded
    // agency, is alerted or paired with a quake alerted before. Each judged identifier is seen from
    // then on, so nothing is judged twice.
    // `min_mag` is the threshold the list was asked at; an event below it is one expected at home.
    AlertBatch judge(const QuakeEventList& shown, UtcMicros now,
                     std::optional<double> min_mag = std::nullopt);
    // Judges one pushed event that the poll would list, as EMSC's answers are judged; nothing before
    // EMSC's first whole answer (or, below the threshold, before its small events are made known).
    AlertBatch judge_pushed(const QuakeEvent& event, UtcMicros now,
                            std::optional<double> min_mag = std::nullopt);
    // Known without an alert.
    void make_known(const QuakeEventList& events);
    // Forgets the identifiers that are not in `listed` and whose quake is older than
    // `KNOWN_WINDOW_US`; a report of such a quake is old news from then on.
    void forget_unlisted(const QSet<QString>& listed, UtcMicros now);

    bool seen(const QString& id) const;
    // Whether the quake has gone through the alert sequence in the last 48 hours.
    bool alerted(const QuakeEvent& event) const;
    // Alerts a quake for a reason beyond its reports (a centre's tsunami message): it is seen and
    // alerted from now on, so no report of it raises a second alert. The kind is the one its
    // report would have, else `Threshold`; quiet hours do not calm it.
    QuakeAlert alert_now(const QuakeEvent& event, UtcMicros now,
                         std::optional<double> min_mag = std::nullopt);
    // Every identifier seen, with the origin of its quake.
    const QHash<QString, UtcMicros>& seen_ids() const;
    // The alerted quakes whose aftershock zones are open, oldest alert first; a zone closes once
    // both the alert and the origin are more than `AFTERSHOCK_WINDOW_US` old.
    const QList<AftershockTally>& aftershock_tallies() const;
    // The tally that `quake` is the mainshock of, else the one whose zone holds it (the largest
    // mainshock's); null when there is none.
    const AftershockTally* aftershock_tally_of(const QuakeEvent& quake) const;

private:
    // The rule that alerts an event, or absent when no rule does.
    std::optional<AlertKind> _alert_kind(const QuakeEvent& event, std::optional<double> min_mag) const;
    // The names of the places whose rules the event matches, in the order of the list.
    QStringList _matched_places(const QuakeEvent& event) const;
    // Whether the agency may have its report judged now: seeded, its small events made known, and
    // answered whole at the threshold the report was listed at.
    bool _judged_now(Agency agency, const QuakeEvent& event, std::optional<double> min_mag) const;
    // Whether a new report is old news: its quake no newer than one forgotten, or older than the
    // oldest event of an answer that was cut.
    bool _old_news(Agency agency, const QuakeEvent& event, std::optional<double> min_mag) const;
    // The alerted quake that `report` is another report of, when there is one.
    const QuakeEvent* _same_quake(const QuakeEvent& report) const;
    void _judge_one(Agency agency, const QuakeEvent& event, UtcMicros now, std::optional<double> min_mag,
                    AlertBatch& batch);
    bool _is_seen(const QuakeEvent& event) const;
    void _mark_seen(const QuakeEvent& event);
    // The alerted quake's kept copy follows the agency's latest copy of it.
    void _follow(const QuakeEvent& event);
    // Keeps an alerted quake for the one alert per quake and, when it may have aftershocks, opens
    // its zone.
    void _note_alert(const QuakeEvent& event, UtcMicros now);
    // The index of the open zone that holds `event`, the largest mainshock's; -1 when none does.
    qsizetype _zone_holding(const QuakeEvent& event) const;
    // Whether a rule about home alone would alert the aftershock `event` all the same.
    bool _aftershock_alerts(const AftershockTally& tally, const QuakeEvent& event) const;
    void _forget_before(UtcMicros now);

    NearbyWatch _watch;
    QHash<QString, UtcMicros> _seen_ids;
    struct Alerted
    {
        QuakeEvent event;
        UtcMicros at = 0;
    };
    // The quakes alerted in the last 48 hours or with an origin in them, oldest alert first.
    QList<Alerted> _alerted;
    std::array<bool, 3> _seeded{};
    // The agency's small events that may be felt at home have been made known for the home and
    // rule in force; until then those in its lists are old news or not all there, and none alerts.
    std::array<bool, 3> _nearby_seeded{};
    // The threshold of each agency's last whole answer.
    std::array<std::optional<double>, 3> _answered_min_mag{};
    // Where each agency's answers, and its answers around home, were cut: the latest such origin.
    std::array<std::optional<UtcMicros>, 3> _cut_before{};
    std::array<std::optional<UtcMicros>, 3> _nearby_cut_before{};
    // The origin of the newest quake whose identifiers were forgotten.
    std::optional<UtcMicros> _forgotten_up_to;
    QList<AftershockTally> _tallies;
    bool _one_alert_per_quake = true;
    bool _quiet_aftershocks = true;
};

} // namespace varnholt
