/*
 * Turns polled answers, pushed quakes and tsunami messages into one merged list and the alerts
 * that follow from it. A polled answer replaces its agency's list and a listable pushed event
 * joins `_pushed_pending`; a merge of both gives `_shown`, which is sent out before the alerts it
 * brought. Tsunami messages are tied to quakes in `_shown`, so that list has to be current before
 * `_match_tsunami` runs. `start` sets the running flag that the scheduling and the switches
 * consult, and `stop` clears it before it halts the timers and sources.
 */
#include "monitoring/monitor.h"

#include "platform/http_client.h"
#include "sources/answer_freshness.h"
#include "sources/emsc/emsc_push_stream.h"
#include "sources/emsc/pushed_events.h"
#include "sources/nearby_requests.h"

#include <QtNumeric>
#include <algorithm>

namespace varnholt {

Monitor::Monitor(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _poller(http), _tsunami_watch(http)
{
    connect(&_tsunami_watch, &TsunamiWatch::answered, this, &Monitor::take_tsunami_answer);
    connect(&_poller, &FeedPoller::agency_answered, this, [this](Agency agency, const AgencyAnswer& answer) {
        // Scheduled first, so that a receiver of the signals `take_answer` emits already finds
        // `next_request_in_ms` set for this answer.
        _schedule(agency, answer);
        take_answer(agency, answer);
    });
    for (const Agency agency : AGENCIES) {
        QTimer& beat = _beats[std::size_t(agency)];
        // Fires once; the agency's next answer arms it again through `_schedule`, with a delay of
        // its own.
        beat.setSingleShot(true);
        // A coarse timer may be off by a twentieth of its interval: seconds at the copies' pace.
        beat.setTimerType(Qt::PreciseTimer);
        // The threshold is read when the beat fires, so a `set_min_mag` made while it waits counts
        // for that request.
        connect(&beat, &QTimer::timeout, this, [this, agency] { _poller.request_agency(agency, _min_mag); });
    }
    connect(&_poller, &FeedPoller::answered, this, [this] {
        // Cleared before the signal, so that a cycle begun by a receiver of `cycle_finished`
        // starts with the flag down.
        _cycle_seeded = false;
        emit cycle_finished();
    });
}

Monitor::~Monitor()
{
    // The receivers may be halfway through their own destruction by now.
    blockSignals(true);
    stop();
}

void Monitor::set_min_mag(double min_mag)
{
    // Only stored: neither a request nor a merge follows, so the list shown keeps its old
    // threshold until a later answer or push merges again.
    _min_mag = min_mag;
}

double Monitor::min_mag() const
{
    return _min_mag;
}

void Monitor::set_quiet_aftershocks(bool on)
{
    _rules.set_quiet_aftershocks(on);
}

bool Monitor::quiet_aftershocks() const
{
    return _rules.quiet_aftershocks();
}

void Monitor::set_one_alert_per_quake(bool on)
{
    _rules.set_one_alert_per_quake(on);
}

bool Monitor::one_alert_per_quake() const
{
    return _rules.one_alert_per_quake();
}

void Monitor::set_nearby_watch(const NearbyWatch& watch)
{
    // Setting the same watch again must not wipe the health kept so far.
    if (watch == _rules.nearby_watch())
        return;
    // Rules and poller have to hold the same watch: `take_answer` compares the one an answer was
    // asked with to the one in the rules.
    _rules.set_nearby_watch(watch);
    _poller.set_nearby_watch(watch);
    // The requests around home of another home or rule start over.
    _nearby_health = {};
    emit health_changed();
}

void Monitor::set_realtime_stream(bool on)
{
    // Kept while stopped as well, since `start` reads it. Repeating a setting does no harm:
    // opening an open stream or closing a closed one returns at once.
    _realtime_stream = on;
    if (!_running)
        return;
    if (on)
        _start_stream();
    else
        _stop_stream();
}

bool Monitor::realtime_stream() const
{
    return _realtime_stream;
}

void Monitor::set_tsunami_messages(bool on)
{
    if (on == _tsunami_on)
        return;
    _tsunami_on = on;
    if (!on) {
        _tsunami_watch.stop();
        _tsunami_health = AgencyHealth{.name = QStringLiteral("Tsunami")};
    } else if (_running) {
        _tsunami_watch.start();
    }
    emit health_changed();
}

bool Monitor::tsunami_messages() const
{
    return _tsunami_on;
}

void Monitor::set_clock(std::function<UtcMicros()> clock)
{
    _clock = std::move(clock);
}

void Monitor::set_poll_interval_ms(int interval_ms)
{
    // No timer runs on this interval here. It goes into `next_request`, and the caller keeps the
    // beat by calling `poll_on_interval`.
    _interval_ms = interval_ms;
}

void Monitor::start()
{
    // Set before the poll, because `_schedule` arms no beat while monitoring is not running.
    _running = true;
    poll();
    if (_tsunami_on)
        _tsunami_watch.start();
    if (_realtime_stream)
        _start_stream();
}

void Monitor::poll()
{
    _poller.request(_min_mag);
}

void Monitor::poll_on_interval()
{
    // With USGS and EMSC on their copies' expiry and GeoNet not, only GeoNet is asked below. With
    // all three on it nothing is asked, as their own beats do that.
    if (std::none_of(_on_expiry.begin(), _on_expiry.end(), [](bool on) { return on; })) {
        poll();
        return;
    }
    for (const Agency agency : AGENCIES) {
        if (!_on_expiry[std::size_t(agency)])
            _poller.request_agency(agency, _min_mag);
    }
}

std::optional<qint64> Monitor::next_request_in_ms(Agency agency) const
{
    const QTimer& beat = _beats[std::size_t(agency)];
    // Both are needed: once a beat has fired, the flag stays set while the timer is idle, and no
    // time is known until the next answer arms it.
    if (!_on_expiry[std::size_t(agency)] || !beat.isActive())
        return std::nullopt;
    return std::max(0, beat.remainingTime());
}

void Monitor::_schedule(Agency agency, const AgencyAnswer& answer)
{
    // An agency still waiting for its request around home is scheduled once that has ended.
    if (answer.nearby_pending || !_running)
        return;
    // A failed answer passes on no copy, so its expiry cannot time the next request.
    const std::optional<CopyExpiry> copy = answer.outcome.ok ? answer.outcome.copy : std::nullopt;
    const NextRequest next = next_request(copy, current_utc_micros(), _interval_ms);
    const std::size_t slot = std::size_t(agency);
    _on_expiry[slot] = next.at_expiry;
    // Starting a running timer restarts it, so an answer that comes before the beat moves the beat
    // to the newer copy's expiry.
    if (next.at_expiry)
        _beats[slot].start(int(next.delay_ms));
    else
        _beats[slot].stop();
}

void Monitor::stop()
{
    _running = false;
    for (QTimer& beat : _beats)
        beat.stop();
    // Flags left set would make `poll_on_interval` pass over agencies whose beats no longer run.
    _on_expiry = {};
    _poller.abandon();
    _tsunami_watch.stop();
    _stop_stream();
}

bool Monitor::busy() const
{
    return _poller.busy();
}

void Monitor::take_answer(Agency agency, const QuakeEventList& events, const AgencyOutcome& outcome,
                          double min_mag)
{
    // The watch in force is filled in, so that the full overload takes the answer as asked with
    // the current home and rule.
    take_answer(agency, AgencyAnswer{.events = events,
                                     .outcome = outcome,
                                     .min_mag = min_mag,
                                     .watch = _rules.nearby_watch(),
                                     .nearby = {}});
}

void Monitor::take_answer(Agency agency, const AgencyAnswer& answer)
{
    const QuakeEventList& events = answer.events;
    const AgencyOutcome& outcome = answer.outcome;
    const double min_mag = answer.min_mag;
    _health[std::size_t(agency)].record(outcome);
    // An answer asked with an earlier watch still counts for its list and main health, but says
    // nothing about the small events wanted now.
    const bool current_watch = answer.watch == _rules.nearby_watch();
    if (answer.nearby && current_watch)
        _nearby_health[std::size_t(agency)].record(*answer.nearby);
    emit health_changed();
    const UtcMicros now = _clock();
    // The list is replaced as a whole, so a quake missing from this answer stays shown only if
    // another source holds it.
    _lists[std::size_t(agency)] = events;
    // Whether the answer holds every small event that the home and rule in force want listed.
    const bool nearby_whole =
        current_watch && !answer.nearby_pending && (answer.nearby ? answer.nearby->ok : outcome.ok);
    // Read before the rules take the answer, which may seed EMSC. Only the state before and after
    // together tell `_make_pushed_known` that this very answer did it.
    const bool emsc_seeded = _rules.seeded(Agency::Emsc);
    const bool emsc_nearby_seeded = _rules.nearby_seeded(Agency::Emsc);
    if (_rules.take_answer(agency, events, outcome.ok, min_mag, nearby_whole, outcome.cut_before,
                           answer.nearby ? answer.nearby->cut_before : std::nullopt))
        _cycle_seeded = true;
    // Pushed events that came before EMSC had told what it knew are as old as that answer: known.
    if (agency == Agency::Emsc)
        _make_pushed_known(!emsc_seeded, !emsc_nearby_seeded, min_mag);
    // Merged at the threshold the answer was asked at, as `_min_mag` may have changed while the
    // request was under way.
    _shown = _merge(min_mag);
    emit list_changed(_shown, min_mag, _cycle_seeded);
    _hand_over(_rules.judge(_shown, now, min_mag));
    _rules.forget_unlisted(_listed_ids(), now);
    // Comes last because `_judge_tsunami` asks the rules whether a quake was alerted, which the
    // judging above may just have changed.
    _match_tsunami();
}

void Monitor::_make_pushed_known(bool was_unseeded, bool nearby_was_unseeded, double min_mag)
{
    QuakeEventList known;
    for (const QuakeEvent& event : std::as_const(_pushed_pending)) {
        // Small and larger events are seeded apart. At a threshold of 4.5, a pushed M 5.1 becomes
        // known when this answer seeds EMSC, a pushed M 3.2 only when it seeds EMSC's small
        // events.
        const bool small = !magnitude_passes(event.mag, min_mag);
        if (small ? nearby_was_unseeded && _rules.nearby_seeded(Agency::Emsc)
                  : was_unseeded && _rules.seeded(Agency::Emsc))
            known.append(event);
    }
    _rules.make_known(known);
}

QSet<QString> Monitor::_listed_ids() const
{
    // Collected from the lists as they came rather than from `_shown`: an event that the threshold
    // or the merge keeps out of sight still counts as listed, under its aliases and absorbed
    // identifiers too.
    QSet<QString> ids;
    const auto add = [&ids](const QuakeEventList& list) {
        for (const QuakeEvent& event : list) {
            ids.insert(event.id);
            for (const QString& id : event.aliases)
                ids.insert(id);
            for (const QString& id : event.absorbed_ids)
                ids.insert(id);
        }
    };
    for (const QuakeEventList& list : _lists)
        add(list);
    add(_pushed_pending);
    return ids;
}

QuakeEventList Monitor::_merge(double min_mag)
{
    // A list of an earlier cycle may have been asked at another threshold.
    const auto listable = [this, min_mag](const QuakeEvent& e) { return _rules.listable(e, min_mag); };
    // Takes the list by value, so the filter leaves `_lists` whole and a later merge at a lower
    // threshold can show the dropped events again.
    const auto at_threshold = [&listable](QuakeEventList list) {
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const QuakeEvent& e) { return !listable(e); }),
            list.end());
        return list;
    };
    // Before the merge, so that a GeoNet report joins a pushed event as it would join a polled one.
    const QuakeEventList emsc = merge_pushed_events(at_threshold(_lists[std::size_t(Agency::Emsc)]),
                                                    _pushed_pending, listable, _clock());
    return merge_agency_lists(at_threshold(_lists[std::size_t(Agency::Usgs)]), emsc,
                              at_threshold(_lists[std::size_t(Agency::GeoNet)]));
}

void Monitor::take_push(const PushMessage& message)
{
    const QuakeEvent& event = message.event;
    const UtcMicros now = _clock();
    // A small quake that may be felt at home is listed like one at the threshold.
    const bool listable = pushed_event_listable(event, _min_mag, now) ||
                          (_rules.listable(event, _min_mag) && pushed_event_listable(event, -qInf(), now));
    // The second test above uses minus infinity as its threshold, so a small event accepted by the
    // rules cannot fail there for its magnitude, only on the other conditions.
    if (!listable) {
        // An update that takes a kept event below the threshold takes it out of the list too.
        const auto same = [&](const QuakeEvent& e) { return e.id == event.id; };
        QuakeEventList& emsc = _lists[std::size_t(Agency::Emsc)];
        // A sum rather than an `||`, which would skip the second removal once the first had found
        // something. An event left in either list could return with the next merge.
        const qsizetype dropped = _pushed_pending.removeIf(same) + emsc.removeIf(same);
        if (dropped > 0) {
            _shown = _merge(_min_mag);
            emit list_changed(_shown, _min_mag, _cycle_seeded);
            _match_tsunami();
        }
        emit push_handled(message);
        return;
    }
    // Kept before it is judged, so that the merge below already includes it.
    keep_pushed_event(_pushed_pending, event);
    const AlertBatch batch = _rules.judge_pushed(event, now, _min_mag);
    // An event that brings nothing to hand over sends out no list; it waits in `_pushed_pending`
    // for the next merge.
    if (!batch.empty()) {
        _shown = _merge(_min_mag);
        emit list_changed(_shown, _min_mag, _cycle_seeded);
        _hand_over(batch);
        _match_tsunami();
        // The other agencies may have the quake by now as well.
        poll();
    }
    emit push_handled(message);
}

void Monitor::_hand_over(const AlertBatch& batch)
{
    // The new alerts go out together in one signal, which is left out when there are none; the
    // other two kinds take one signal each.
    if (!batch.alerts.isEmpty())
        emit alerts_raised(batch.alerts);
    for (const AlsoReported& also : batch.also_reported)
        emit also_reported(also.quake, also.report);
    for (const CountedAftershock& counted : batch.counted_aftershocks)
        emit aftershock_counted(counted.mainshock, counted.aftershock);
}

const QuakeEventList& Monitor::events() const
{
    return _shown;
}

const AgencyHealth& Monitor::health(Agency agency) const
{
    return _health[std::size_t(agency)];
}

const AgencyHealth* Monitor::nearby_health(Agency agency) const
{
    // Only USGS and EMSC are asked around home; GeoNet's one answer holds its small quakes.
    const NearbyWatch& watch = _rules.nearby_watch();
    // The requests are built only to see whether there would be any; none are sent from here.
    if (agency == Agency::GeoNet || !nearby_requests(watch, _min_mag, 0))
        return nullptr;
    return &_nearby_health[std::size_t(agency)];
}

StreamHealth Monitor::stream_health() const
{
    StreamHealth stream;
    if (_stream) {
        stream.state = _stream->state();
        stream.last_error = _stream->last_error();
        // Milliseconds become microseconds: 1,500 turns into 1,500,000.
        if (const auto since = _stream->live_since_ms())
            stream.live_since = *since * 1000;
    }
    return stream;
}

const AgencyHealth* Monitor::tsunami_health() const
{
    return _tsunami_on ? &_tsunami_health : nullptr;
}

const TsunamiMessages& Monitor::tsunami_messages_seen() const
{
    return _tsunami;
}

void Monitor::take_tsunami_answer(const TsunamiAnswer& answer)
{
    // An answer that arrives after the switch-off must not fill the health that was just reset.
    if (!_tsunami_on)
        return;
    _tsunami_health.record(answer.outcome);
    emit health_changed();
    const UtcMicros now = _clock();
    // Messages older than any quake the agencies list are of no quake any longer.
    _tsunami.forget_issued_before(now - KNOWN_WINDOW_US);
    QList<TsunamiMessage> added;
    for (const TsunamiMessage& message : answer.messages) {
        // Repeats are left out, so only messages that are new or changed are judged in their own
        // right.
        if (_tsunami.add(message) != TsunamiMessages::Added::Unchanged)
            added.append(message);
    }
    // Tied first, so a new message is judged with its quake; the events tied now are judged
    // again through their latest message, which a repeat judgement leaves alone.
    const QStringList tied = _tsunami.match(_shown);
    for (const TsunamiMessage& message : std::as_const(added))
        _judge_tsunami(message, now);
    _judge_latest_of(tied, now);
    emit tsunami_handled();
}

void Monitor::_match_tsunami()
{
    if (_tsunami.messages().isEmpty())
        return;
    _judge_latest_of(_tsunami.match(_shown), _clock());
}

void Monitor::_judge_latest_of(const QStringList& event_keys, UtcMicros now)
{
    for (const QString& key : event_keys) {
        if (const std::optional<TsunamiMessage> latest = _tsunami.latest_of_event(key))
            _judge_tsunami(*latest, now);
    }
}

void Monitor::_judge_tsunami(const TsunamiMessage& message, UtcMicros now)
{
    const std::optional<QString> quake_id = _tsunami.quake_of(message);
    // Stays null when the message has no quake or its quake is not in the list shown. The rules
    // then still get the identifier, if any, with the quake counted as not alerted.
    const QuakeEvent* quake = nullptr;
    if (quake_id) {
        const auto it = std::find_if(_shown.begin(), _shown.end(),
                                     [&](const QuakeEvent& e) { return e.id == *quake_id; });
        // Points into `_shown`, so it must not be read once a new merge has replaced the list;
        // after the signal below it is only tested for null.
        if (it != _shown.end())
            quake = &*it;
    }
    const std::optional<TsunamiAlert> alert =
        _tsunami_rules.judge(message, quake_id, quake && _rules.alerted(*quake), now);
    if (!alert)
        return;
    if (alert->alert_quake && quake)
        emit alerts_raised({_rules.alert_now(*quake, _clock(), _min_mag)});
    // An alert meant only to raise its quake stays silent when that quake is not listed; one with
    // `notify` set goes out either way.
    if (alert->notify || (alert->alert_quake && quake))
        emit tsunami_alerted(*alert);
}

const AlertRules& Monitor::rules() const
{
    return _rules;
}

const QuakeEventList& Monitor::pushed_pending() const
{
    return _pushed_pending;
}

EmscPushStream* Monitor::stream() const
{
    return _stream;
}

void Monitor::_start_stream()
{
    if (_stream)
        return;
    const QUrl url = _http.connection_url(EMSC_PUSH_URL);
    if (url.isEmpty())
        return;
    _stream = new EmscPushStream(url, {}, this);
    // Connected before the start, so that no early state change or message is missed.
    connect(_stream, &EmscPushStream::pushed, this, &Monitor::take_push);
    connect(_stream, &EmscPushStream::state_changed, this, &Monitor::health_changed);
    _stream->start();
    emit health_changed();
}

void Monitor::_stop_stream()
{
    if (!_stream)
        return;
    // Cut off first, so that nothing the stream emits while stopping reaches this object.
    _stream->disconnect(this);
    _stream->stop();
    // Deleted later rather than at once, because this may run inside a slot that the stream's own
    // signal called.
    _stream->deleteLater();
    // Cleared before the signal, so that its receivers already see the stream as gone.
    _stream = nullptr;
    emit health_changed();
}

} // namespace varnholt
