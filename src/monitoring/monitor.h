#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "monitoring/agency_health.h"
#include "monitoring/alert_rules.h"
#include "monitoring/tsunami_alert_rules.h"
#include "monitoring/tsunami_messages.h"
#include "sources/emsc/emsc_push_message.h"
#include "sources/feed_poller.h"
#include "sources/tsunami/tsunami_watch.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>

namespace varnholt {

class EmscPushStream;
class HttpClient;

/**
 * The monitoring without its window: polls the agencies, listens to the real-time stream, keeps
 * the pushed events and each agency's health, and decides every alert (through `AlertRules`).
 *
 * Each agency's answer counts when it arrives. The list shown is the merge of the latest list of
 * each agency: this cycle's where it has arrived, the previous cycle's where it has not, with the
 * pushed events that no EMSC answer holds yet. After each arrival the list goes out first
 * (`list_changed`), then the alerts it brought (`alerts_raised`, `also_reported`).
 */
class Monitor : public QObject
{
    Q_OBJECT

public:
    explicit Monitor(HttpClient& http, QObject* parent = nullptr);
    ~Monitor() override;

    // The minimum magnitude of the next cycles and of pushed events.
    void set_min_mag(double min_mag);
    double min_mag() const;
    void set_one_alert_per_quake(bool on);
    bool one_alert_per_quake() const;
    // Whether the small aftershocks of an alerted quake are counted rather than alerted.
    void set_quiet_aftershocks(bool on);
    bool quiet_aftershocks() const;
    // Home and the rule for quakes below the threshold that may be felt there.
    void set_nearby_watch(const NearbyWatch& watch);
    // Switches the real-time stream; while monitoring runs it is opened or dropped at once.
    void set_realtime_stream(bool on);
    bool realtime_stream() const;
    // Switches the polls of the tsunami warning centres' feeds; while monitoring runs they start or
    // stop at once.
    void set_tsunami_messages(bool on);
    bool tsunami_messages() const;
    // The clock of the rules' time windows; tests set their own.
    void set_clock(std::function<UtcMicros()> clock);
    // The user's poll interval: agencies whose answers state no freshness are asked on it (through
    // `poll_on_interval`), the others just after their copy expires (see `next_request`).
    void set_poll_interval_ms(int interval_ms);

    // Runs the first cycle and opens the stream when it is switched on.
    void start();
    // One cycle now, or one more after the cycle running now: every agency at once.
    void poll();
    // The user's interval has passed: a cycle while no agency is on the beat of its copies' expiry,
    // else each agency that is not.
    void poll_on_interval();
    // How long until the agency is asked next, while it is asked when its copy expires.
    std::optional<qint64> next_request_in_ms(Agency agency) const;
    // Drops the cycle in flight and the stream: nothing is handed over after this.
    void stop();
    // A cycle is running.
    bool busy() const;

    // One agency's part of a cycle; the poller hands each one over here.
    void take_answer(Agency agency, const AgencyAnswer& answer);
    // The same for an answer asked with the home and rule in force now, without a request around
    // home.
    void take_answer(Agency agency, const QuakeEventList& events, const AgencyOutcome& outcome,
                     double min_mag);
    // A create or update from the real-time stream.
    void take_push(const PushMessage& message);
    // A poll of the tsunami warning centres' feeds.
    void take_tsunami_answer(const TsunamiAnswer& answer);

    // The list shown now, newest first.
    const QuakeEventList& events() const;
    const AgencyHealth& health(Agency agency) const;
    // The health of the agency's requests around home; null while none is asked.
    const AgencyHealth* nearby_health(Agency agency) const;
    StreamHealth stream_health() const;
    // The health of the tsunami feeds; null while they are not polled.
    const AgencyHealth* tsunami_health() const;
    // Every tsunami message seen and the quakes they are about.
    const TsunamiMessages& tsunami_messages_seen() const;
    const AlertRules& rules() const;
    // Pushed events that no EMSC answer has held yet.
    const QuakeEventList& pushed_pending() const;
    // The real-time connection; null while switched off or stopped.
    EmscPushStream* stream() const;

signals:
    // The list to show, the threshold it was asked at, and whether an answer of the cycle running
    // now (up to this one) seeded its agency.
    void list_changed(const QuakeEventList& events, double min_mag, bool seeded);
    // New events to alert, newest first.
    void alerts_raised(const QuakeAlertList& alerts);
    // A new report of a quake alerted or known before.
    void also_reported(const QuakeEvent& quake, const QuakeEvent& report);
    // An aftershock listed and counted on the tally of `mainshock` (`AlertRules::aftershock_tallies`)
    // instead of alerted.
    void aftershock_counted(const QuakeEvent& mainshock, const QuakeEvent& aftershock);
    // An agency's or the stream's health changed.
    void health_changed();
    // The last agency of a cycle has been handed over.
    void cycle_finished();
    // A message of the real-time stream has been handled (alerted, kept or ignored).
    void push_handled(const PushMessage& message);
    // A tsunami message to announce; when it alerts its quake as well, that quake went out through
    // `alerts_raised` just before.
    void tsunami_alerted(const varnholt::TsunamiAlert& alert);
    // A poll of the tsunami feeds has been handled.
    void tsunami_handled();

private:
    friend class TestMonitor;
    friend class TestMonitorTsunami;
    friend class TestQuakeAppPush;
    friend class BenchMonitor;
    friend class BenchTsunamiLatency;

    // Times the agency's next request from its answer: on the beat of its copy's expiry, or back on
    // the user's interval.
    void _schedule(Agency agency, const AgencyAnswer& answer);
    void _start_stream();
    void _stop_stream();
    // The merge of the agencies' latest lists and the pushed events, at `min_mag`.
    QuakeEventList _merge(double min_mag);
    void _hand_over(const AlertBatch& batch);
    // Makes known the pushed events kept so far once EMSC's answer has seeded it (`was_unseeded`),
    // or seeded its small events (`nearby_was_unseeded`).
    void _make_pushed_known(bool was_unseeded, bool nearby_was_unseeded, double min_mag);
    // Every identifier in an agency's latest list or among the pushed events.
    QSet<QString> _listed_ids() const;
    // Ties the tsunami events to the list shown now and judges the latest message of each event
    // tied now.
    void _match_tsunami();
    void _judge_tsunami(const TsunamiMessage& message, UtcMicros now);
    // Judges the latest message of each event named (`tsunami_event_key`).
    void _judge_latest_of(const QStringList& event_keys, UtcMicros now);

    HttpClient& _http;
    FeedPoller _poller;
    AlertRules _rules;
    std::function<UtcMicros()> _clock = &current_utc_micros;
    double _min_mag = MIN_MAG;
    int _interval_ms = POLL_DEFAULT_SEC * 1000;
    // Each agency's next request when its copy expires, by `Agency`; idle while it is on the
    // user's interval.
    std::array<QTimer, 3> _beats;
    std::array<bool, 3> _on_expiry{};
    bool _realtime_stream = true;
    bool _running = false;
    // An answer of the running cycle has seeded its agency.
    bool _cycle_seeded = false;
    // Each agency's latest list, by `Agency`.
    std::array<QuakeEventList, 3> _lists;
    QuakeEventList _pushed_pending;
    QuakeEventList _shown;
    std::array<AgencyHealth, 3> _health{AgencyHealth{.name = QStringLiteral("USGS")},
                                        AgencyHealth{.name = QStringLiteral("EMSC")},
                                        AgencyHealth{.name = QStringLiteral("GeoNet")}};
    std::array<AgencyHealth, 3> _nearby_health;
    EmscPushStream* _stream = nullptr;
    TsunamiWatch _tsunami_watch;
    TsunamiMessages _tsunami;
    TsunamiAlertRules _tsunami_rules;
    bool _tsunami_on = true;
    AgencyHealth _tsunami_health{.name = QStringLiteral("Tsunami")};
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::TsunamiAlert)
