#include "catalogue/alert_rules.h"

#include <algorithm>
#include <cmath>

namespace varnholt {

namespace {

std::size_t index_of(Agency agency)
{
    return std::size_t(agency);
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
    return magnitude_passes(event.mag, min_mag) || feel_alert_due(_watch.rule, event, _watch.home, min_mag);
}

bool AlertRules::take_answer(Agency agency, const QuakeEventList& events, bool whole, double min_mag,
                             bool nearby_whole)
{
    const std::size_t i = index_of(agency);
    std::optional<double>& before = _answered_min_mag[i];
    // A lower threshold brings in events that were there all along: old news, not new quakes.
    if (before && min_mag < *before) {
        QuakeEventList brought;
        for (const QuakeEvent& event : events) {
            if (!magnitude_passes(event.mag, *before))
                brought.append(event);
        }
        make_known(brought);
    }
    before = min_mag;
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

AlertBatch AlertRules::judge(const QuakeEventList& shown, UtcMicros now, std::optional<double> min_mag)
{
    _forget_before(now);
    AlertBatch batch;
    for (const QuakeEvent& event : shown) {
        const std::optional<Agency> agency = agency_of_id(event.id);
        // An agency still to be seeded has not yet told what it knew before we started.
        if (!agency || !seeded(*agency))
            continue;
        if (min_mag && !magnitude_passes(event.mag, *min_mag) && !_nearby_seeded[index_of(*agency)])
            continue;
        _judge_one(event, now, min_mag, batch);
    }
    return batch;
}

AlertBatch AlertRules::judge_pushed(const QuakeEvent& event, UtcMicros now, std::optional<double> min_mag)
{
    _forget_before(now);
    AlertBatch batch;
    if (any_seeded())
        _judge_one(event, now, min_mag, batch);
    return batch;
}

void AlertRules::_judge_one(const QuakeEvent& event, UtcMicros now, std::optional<double> min_mag,
                            AlertBatch& batch)
{
    if (event.id.isEmpty() || _seen_ids.contains(event.id))
        return;
    const std::optional<AlertKind> kind = _alert_kind(event, min_mag);
    if (!kind)
        return;
    // Entered at once, so a second entry with the same identifier is not new.
    _seen_ids.insert(event.id);
    if (_one_alert_per_quake) {
        if (const QuakeEvent* quake = _same_quake(event)) {
            batch.also_reported.append({*quake, event});
            return;
        }
    }
    batch.alerts.append({event, *kind});
    _alerted.append({event, now});
}

std::optional<AlertKind> AlertRules::_alert_kind(const QuakeEvent& event, std::optional<double> min_mag) const
{
    // A magnitude that is not a finite number never gets this far; without a threshold to judge
    // by, the list holds only events at or above it.
    if (!std::isfinite(event.mag))
        return std::nullopt;
    if (!min_mag || magnitude_passes(event.mag, *min_mag))
        return AlertKind::Threshold;
    if (feel_alert_due(_watch.rule, event, _watch.home, *min_mag))
        return AlertKind::NearHome;
    return std::nullopt;
}

const QuakeEvent* AlertRules::_same_quake(const QuakeEvent& report) const
{
    // The latest first: the popup shows the quake alerted last.
    for (auto it = _alerted.crbegin(); it != _alerted.crend(); ++it) {
        if (_events_likely_same(it->event, report))
            return &it->event;
    }
    return nullptr;
}

void AlertRules::make_known(const QuakeEventList& events)
{
    for (const QuakeEvent& event : events) {
        if (event.id.isEmpty() || _seen_ids.contains(event.id))
            continue;
        _seen_ids.insert(event.id);
    }
}

void AlertRules::_forget_before(UtcMicros now)
{
    const auto old = [&](const Alerted& a) { return a.at < now - ONE_ALERT_WINDOW_US; };
    _alerted.erase(std::remove_if(_alerted.begin(), _alerted.end(), old), _alerted.end());
}

bool AlertRules::seen(const QString& id) const
{
    return _seen_ids.contains(id);
}

const QSet<QString>& AlertRules::seen_ids() const
{
    return _seen_ids;
}

} // namespace varnholt
