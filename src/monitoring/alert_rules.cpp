#include "monitoring/alert_rules.h"

#include "catalogue/event_helpers.h"
#include "monitoring/aftershock_zone.h"
#include "monitoring/place_rules.h"
#include "monitoring/shaking_at_home.h"
#include "sources/emsc/emsc_feed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnholt {

namespace {

std::size_t index_of(Agency agency)
{
    return std::size_t(agency);
}

// Whether `id` is one of the event's report identifiers (its own and its aliases), or with
// `absorbed` also one of the reports joined into it. Called for every kept quake on every answer,
// so it builds no list.
bool names_report(const QuakeEvent& event, const QString& id, bool absorbed)
{
    return event.id == id || event.aliases.contains(id) || (absorbed && event.absorbed_ids.contains(id));
}

// Whether two events name a common report: `b`'s identifiers (its own, aliases and, with
// `absorbed`, the reports joined into it) against `a`'s.
bool name_a_common_report(const QuakeEvent& a, const QuakeEvent& b, bool absorbed)
{
    if (names_report(a, b.id, absorbed))
        return true;
    for (const QString& id : b.aliases)
        if (names_report(a, id, absorbed))
            return true;
    if (absorbed)
        for (const QString& id : b.absorbed_ids)
            if (names_report(a, id, absorbed))
                return true;
    return false;
}

bool share_an_id(const QuakeEvent& a, const QuakeEvent& b)
{
    return name_a_common_report(a, b, true);
}

// Two agencies' reports of one quake: each agency reports a quake once.
bool reports_of_one_quake(const QuakeEvent& a, const QuakeEvent& b)
{
    return share_an_id(a, b) || (agency_of_id(a.id) != agency_of_id(b.id) && _events_likely_same(a, b));
}

} // namespace

std::optional<Agency> agency_of_id(const QString& id)
{
    if (id.startsWith(QLatin1String("usgs:")))
        return Agency::Usgs;
    if (id.startsWith(QLatin1String("emsc:")))
        return Agency::Emsc;
    if (id.startsWith(QLatin1String("geonet:")))
        return Agency::GeoNet;
    return std::nullopt;
}

bool pushed_event_listable(const QuakeEvent& event, double min_mag, UtcMicros now)
{
    return magnitude_passes(event.mag, min_mag) && event.time_dt && *event.time_dt >= now - EMSC_WINDOW_US;
}

void AlertRules::set_one_alert_per_quake(bool on)
{
    _one_alert_per_quake = on;
}

bool AlertRules::one_alert_per_quake() const
{
    return _one_alert_per_quake;
}

void AlertRules::set_quiet_aftershocks(bool on)
{
    _quiet_aftershocks = on;
}

bool AlertRules::quiet_aftershocks() const
{
    return _quiet_aftershocks;
}

void AlertRules::set_nearby_watch(const NearbyWatch& watch)
{
    if (watch == _watch)
        return;
    _watch = watch;
    _nearby_seeded = {};
}

const NearbyWatch& AlertRules::nearby_watch() const
{
    return _watch;
}

bool AlertRules::listable(const QuakeEvent& event, double min_mag) const
{
    return magnitude_passes(event.mag, min_mag) || place_rule_due(_watch.places, event, min_mag);
}

bool AlertRules::take_answer(Agency agency, const QuakeEventList& events, bool whole, double min_mag,
                             bool nearby_whole, std::optional<UtcMicros> cut_before,
                             std::optional<UtcMicros> nearby_cut_before)
{
    const std::size_t i = index_of(agency);
    const auto later = [](std::optional<UtcMicros>& kept, std::optional<UtcMicros> cut) {
        if (cut && (!kept || *cut > *kept))
            kept = cut;
    };
    later(_cut_before[i], cut_before);
    later(_nearby_cut_before[i], nearby_cut_before);
    std::optional<double>& before = _answered_min_mag[i];
    // A lower threshold brings in events that were there all along: old news, not new quakes. Only
    // a whole answer holds them all; until one comes, they wait unjudged.
    if (whole) {
        if (before && min_mag < *before) {
            QuakeEventList brought;
            for (const QuakeEvent& event : events) {
                if (!magnitude_passes(event.mag, *before))
                    brought.append(event);
            }
            make_known(brought);
        }
        before = min_mag;
    }
    // The past day around a new home, or at a lower level, is no more news than the past day
    // worldwide at start.
    if (nearby_whole && !_nearby_seeded[i]) {
        QuakeEventList small;
        for (const QuakeEvent& event : events) {
            if (!magnitude_passes(event.mag, min_mag))
                small.append(event);
        }
        make_known(small);
        _nearby_seeded[i] = true;
    }
    if (_seeded[i] || !whole)
        return false;
    make_known(events);
    _seeded[i] = true;
    return true;
}

bool AlertRules::seeded(Agency agency) const
{
    return _seeded[index_of(agency)];
}

bool AlertRules::any_seeded() const
{
    return std::any_of(_seeded.begin(), _seeded.end(), [](bool s) { return s; });
}

bool AlertRules::nearby_seeded(Agency agency) const
{
    return _nearby_seeded[index_of(agency)];
}

bool AlertRules::_judged_now(Agency agency, const QuakeEvent& event, std::optional<double> min_mag) const
{
    const std::size_t i = index_of(agency);
    // An agency still to be seeded has not yet told what it knew before we started.
    if (!_seeded[i])
        return false;
    if (!min_mag)
        return true;
    if (!magnitude_passes(event.mag, *min_mag))
        return _nearby_seeded[i];
    // Brought in by a lower threshold, and the agency has not yet answered whole at it.
    const std::optional<double>& answered = _answered_min_mag[i];
    return !answered || !(*min_mag < *answered) || magnitude_passes(event.mag, *answered);
}

AlertBatch AlertRules::judge(const QuakeEventList& shown, UtcMicros now, std::optional<double> min_mag)
{
    _forget_before(now);
    AlertBatch batch;
    for (const QuakeEvent& event : shown) {
        const std::optional<Agency> agency = agency_of_id(event.id);
        if (agency && _judged_now(*agency, event, min_mag))
            _judge_one(*agency, event, now, min_mag, batch);
    }
    return batch;
}

AlertBatch AlertRules::judge_pushed(const QuakeEvent& event, UtcMicros now, std::optional<double> min_mag)
{
    _forget_before(now);
    AlertBatch batch;
    // A pushed event is EMSC's report: an update of an old quake is old news until EMSC has said
    // what it knew before.
    if (_judged_now(Agency::Emsc, event, min_mag))
        _judge_one(Agency::Emsc, event, now, min_mag, batch);
    return batch;
}

void AlertRules::_judge_one(Agency agency, const QuakeEvent& event, UtcMicros now,
                            std::optional<double> min_mag, AlertBatch& batch)
{
    if (event.id.isEmpty())
        return;
    if (_is_seen(event)) {
        _follow(event);
        // A merge may have joined another agency's report into it since.
        _mark_seen(event);
        return;
    }
    if (_old_news(agency, event, min_mag)) {
        _mark_seen(event);
        return;
    }
    const std::optional<AlertKind> kind = _alert_kind(event, min_mag);
    if (!kind)
        return;
    // Entered at once, so a second entry with the same identifier is not new.
    _mark_seen(event);
    if (_one_alert_per_quake) {
        if (const QuakeEvent* quake = _same_quake(event)) {
            batch.also_reported.append({*quake, event});
            return;
        }
    }
    if (*kind == AlertKind::NearHome && _quiet_aftershocks) {
        if (const qsizetype holding = _zone_holding(event);
            holding >= 0 && !_aftershock_alerts(_tallies[holding], event)) {
            AftershockTally* tally = &_tallies[holding];
            // Another agency's report of an aftershock counted already is the same aftershock.
            const bool counted = std::any_of(
                tally->aftershocks.begin(), tally->aftershocks.end(),
                [&event](const QuakeEvent& aftershock) { return reports_of_one_quake(aftershock, event); });
            if (!counted) {
                tally->aftershocks.append(event);
                batch.counted_aftershocks.append({tally->mainshock, event});
            }
            return;
        }
    }
    batch.alerts.append({event, *kind, _matched_places(event)});
    _note_alert(event, now);
}

void AlertRules::_note_alert(const QuakeEvent& event, UtcMicros now)
{
    _alerted.append({event, now});
    if (!can_have_aftershocks(event))
        return;
    // With one alert per report, a second agency's report of the mainshock opens no second zone.
    if (std::none_of(_tallies.begin(), _tallies.end(), [&event](const AftershockTally& tally) {
            return reports_of_one_quake(tally.mainshock, event);
        }))
        _tallies.append({event, {}, now});
}

qsizetype AlertRules::_zone_holding(const QuakeEvent& event) const
{
    qsizetype holding = -1;
    for (qsizetype i = 0; i < _tallies.size(); ++i) {
        const QuakeEvent& mainshock = _tallies[i].mainshock;
        if (in_aftershock_zone(mainshock, event) &&
            (holding < 0 || mainshock.mag > _tallies[holding].mainshock.mag))
            holding = i;
    }
    return holding;
}

bool AlertRules::_aftershock_alerts(const AftershockTally& tally, const QuakeEvent& event) const
{
    return aftershock_alerts(tally.mainshock.mag, event.mag, strongest_level_at_places(_watch.places, event));
}

const QList<AftershockTally>& AlertRules::aftershock_tallies() const
{
    return _tallies;
}

const AftershockTally* AlertRules::aftershock_tally_of(const QuakeEvent& quake) const
{
    for (const AftershockTally& tally : _tallies) {
        if (reports_of_one_quake(tally.mainshock, quake))
            return &tally;
    }
    const qsizetype holding = _zone_holding(quake);
    return holding < 0 ? nullptr : &_tallies[holding];
}

bool AlertRules::_old_news(Agency agency, const QuakeEvent& event, std::optional<double> min_mag) const
{
    if (!event.time_dt)
        return false;
    if (_forgotten_up_to && *event.time_dt <= *_forgotten_up_to)
        return true;
    const std::size_t i = index_of(agency);
    const bool small = min_mag && !magnitude_passes(event.mag, *min_mag);
    const std::optional<UtcMicros>& cut = small ? _nearby_cut_before[i] : _cut_before[i];
    return cut && *event.time_dt < *cut;
}

std::optional<AlertKind> AlertRules::_alert_kind(const QuakeEvent& event, std::optional<double> min_mag) const
{
    // A magnitude that is not a finite number never gets this far; without a threshold to judge
    // by, the list holds only events at or above it.
    if (!std::isfinite(event.mag))
        return std::nullopt;
    if (!min_mag || magnitude_passes(event.mag, *min_mag))
        return AlertKind::Threshold;
    if (place_rule_due(_watch.places, event, *min_mag))
        return AlertKind::NearHome;
    return std::nullopt;
}

QStringList AlertRules::_matched_places(const QuakeEvent& event) const
{
    QStringList names;
    for (const PlaceMatch& match : places_matched(_watch.places, event))
        names.append(_watch.places[match.index].name);
    return names;
}

const QuakeEvent* AlertRules::_same_quake(const QuakeEvent& report) const
{
    const std::optional<Agency> agency = agency_of_id(report.id);
    const auto reported_by_same_agency = [&agency](const QuakeEvent& quake) {
        if (agency_of_id(quake.id) == agency)
            return true;
        return std::any_of(quake.absorbed_ids.begin(), quake.absorbed_ids.end(),
                           [&agency](const QString& id) { return agency_of_id(id) == agency; });
    };
    // An agency reports each quake once: its two reports are two quakes. Of the others, the one
    // nearest in time, then in distance.
    const QuakeEvent* best = nullptr;
    double best_sec = 0.0;
    double best_km = 0.0;
    for (const Alerted& alerted : _alerted) {
        const QuakeEvent& quake = alerted.event;
        if (!_events_likely_same(quake, report) || reported_by_same_agency(quake))
            continue;
        const double sec = std::fabs(double(*quake.time_dt - *report.time_dt)) / 1e6;
        const double km =
            haversine_km(quake.lat->value, quake.lon->value, report.lat->value, report.lon->value);
        if (!best || sec < best_sec || (sec == best_sec && km < best_km)) {
            best = &quake;
            best_sec = sec;
            best_km = km;
        }
    }
    return best;
}

QStringList report_ids(const QuakeEvent& event)
{
    return QStringList{event.id} + event.aliases;
}

bool AlertRules::_is_seen(const QuakeEvent& event) const
{
    if (_seen_ids.contains(event.id))
        return true;
    return std::any_of(event.aliases.begin(), event.aliases.end(),
                       [this](const QString& id) { return _seen_ids.contains(id); });
}

void AlertRules::_mark_seen(const QuakeEvent& event)
{
    // Without an origin, nothing tells when the report is old news: it is never forgotten.
    const UtcMicros when = event.time_dt.value_or(std::numeric_limits<UtcMicros>::max());
    const auto mark = [&](const QString& id) {
        if (!id.isEmpty() && !_seen_ids.contains(id))
            _seen_ids.insert(id, when);
    };
    mark(event.id);
    for (const QString& id : event.aliases)
        mark(id);
    for (const QString& id : event.absorbed_ids)
        mark(id);
}

void AlertRules::_follow(const QuakeEvent& event)
{
    const auto follow = [&](QuakeEvent& quake) {
        if (!name_a_common_report(quake, event, false))
            return;
        // The magnitude, place, time and position of the latest copy; what it was alerted as stays.
        quake.mag = event.mag;
        quake.place = event.place;
        quake.time_ms = event.time_ms;
        quake.time_dt = event.time_dt;
        quake.lat = event.lat;
        quake.lon = event.lon;
        quake.depth_km = event.depth_km;
    };
    for (Alerted& alerted : _alerted)
        follow(alerted.event);
    // The zone follows the mainshock's revised magnitude and epicentre.
    for (AftershockTally& tally : _tallies)
        follow(tally.mainshock);
}

bool AlertRules::alerted(const QuakeEvent& event) const
{
    // A merged row names the reports joined into it too.
    return std::any_of(_alerted.begin(), _alerted.end(), [&event](const Alerted& alerted) {
        // The alerted copy's own identifiers against the row's, those joined into it included.
        return name_a_common_report(event, alerted.event, false) ||
               std::any_of(event.absorbed_ids.begin(), event.absorbed_ids.end(),
                           [&](const QString& id) { return names_report(alerted.event, id, false); });
    });
}

QuakeAlert AlertRules::alert_now(const QuakeEvent& event, UtcMicros now, std::optional<double> min_mag)
{
    _mark_seen(event);
    _note_alert(event, now);
    return {event, _alert_kind(event, min_mag).value_or(AlertKind::Threshold), _matched_places(event), true};
}

void AlertRules::make_known(const QuakeEventList& events)
{
    for (const QuakeEvent& event : events)
        _mark_seen(event);
}

void AlertRules::forget_unlisted(const QSet<QString>& listed, UtcMicros now)
{
    _seen_ids.removeIf([&](const QHash<QString, UtcMicros>::iterator it) {
        if (!(it.value() < now - KNOWN_WINDOW_US) || listed.contains(it.key()))
            return false;
        if (!_forgotten_up_to || it.value() > *_forgotten_up_to)
            _forgotten_up_to = it.value();
        return true;
    });
}

void AlertRules::_forget_before(UtcMicros now)
{
    // Only once both the alert and the quake's origin are that old, so that a clock set right after
    // running far behind does not forget what was alerted.
    const auto old = [&](const Alerted& alerted) {
        return alerted.at < now - ONE_ALERT_WINDOW_US &&
               alerted.event.time_dt.value_or(0) < now - ONE_ALERT_WINDOW_US;
    };
    _alerted.erase(std::remove_if(_alerted.begin(), _alerted.end(), old), _alerted.end());
    _tallies.removeIf([&](const AftershockTally& tally) {
        return tally.at < now - AFTERSHOCK_WINDOW_US &&
               tally.mainshock.time_dt.value_or(0) < now - AFTERSHOCK_WINDOW_US;
    });
}

bool AlertRules::seen(const QString& id) const
{
    return _seen_ids.contains(id);
}

const QHash<QString, UtcMicros>& AlertRules::seen_ids() const
{
    return _seen_ids;
}

} // namespace varnholt
