#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "platform/worker_pool.h"
#include "sources/all_agencies.h"

#include <QList>
#include <QObject>
#include <array>
#include <memory>

namespace varnholt {

class HttpClient;
class AnswerCache;

// One agency's part of a cycle, as the poller hands it over.
struct AgencyAnswer
{
    // The agency's list at the threshold, with the events below it that may be felt at home under
    // `watch` (read from USGS's and EMSC's requests around home and from GeoNet's one answer).
    QuakeEventList events;
    AgencyOutcome outcome;
    double min_mag = MIN_MAG;
    // The home and rule in force when the cycle started.
    NearbyWatch watch;
    // How the agency's request around home went, when one was sent and has ended.
    std::optional<AgencyOutcome> nearby;
    // The agency's request around home is still out: `events` holds the small quakes of its last
    // whole answer around home instead, and the agency is handed over again once it ends.
    bool nearby_pending = false;
};

/**
 * Asks the three agencies for one cycle, each request a job on the worker pool, and hands each
 * agency's list and outcome back on the owner's thread as soon as that agency's requests have
 * ended (`agency_answered`), then all three together once the last one has ended (`answered`).
 * One agency can also be asked on its own (`request_agency`, on its own beat); each agency's
 * requests run apart from the others', so no agency ever waits for another.
 * Merging is left to the receiver, so a hung agency holds back nobody but itself. With a home and
 * the rule for quakes felt there on, USGS and EMSC are asked for the circle around home too, each
 * alongside its agency's own request, and GeoNet's answer is read down to the circle's magnitude.
 * An agency whose own request ends before its request around home is handed over at once and again
 * when the latter ends, so a slow circle holds back no quake at the threshold.
 *
 * Requests that arrive while a cycle is running are folded into one further cycle, started right
 * after the running one has been handed over, with the threshold of the latest request. A cycle can
 * be abandoned at any time: its requests are aborted through their stop check and their results are
 * dropped, so nobody ever waits on an agency.
 */
class FeedPoller : public QObject
{
    Q_OBJECT

public:
    explicit FeedPoller(HttpClient& http, QObject* parent = nullptr);
    // Abandons the cycle in flight and waits a short, bounded time for its threads to end, because
    // they still use the HTTP client that its creator is about to destroy.
    ~FeedPoller() override;

    // Home and rule of the cycles started from now on.
    void set_nearby_watch(const NearbyWatch& watch);
    // Starts a cycle at `min_mag` now, or once more after the running one when one is running. An
    // agency still being asked on its own joins the cycle once that request has ended.
    void request(double min_mag);
    // Asks one agency at `min_mag`, outside any cycle, unless it is being asked already.
    void request_agency(Agency agency, double min_mag);
    // True from the start of a cycle until its last agency has been handed over or it was abandoned,
    // and while an agency is being asked on its own.
    bool busy() const;
    // Drops the running cycle (aborting its requests) and any request waiting behind it.
    void abandon();

signals:
    // One agency's part of the cycle, as soon as its requests have ended.
    void agency_answered(varnholt::Agency agency, const varnholt::AgencyAnswer& answer);
    // Every agency's list and outcome of one cycle, after the last `agency_answered` of it.
    void answered(const AgencyAnswers& answers, double min_mag);

private:
    struct Job;

    void _start_cycle(double min_mag);
    void _start_job(Agency agency, double min_mag, bool in_cycle);
    void _on_finished(const std::shared_ptr<Job>& job, int request);
    void _hand_over(Job& job, bool nearby_pending);

    HttpClient& _http;
    // The USGS answer kept for the validators of the next fetch; shared with running fetches.
    std::shared_ptr<AnswerCache> _usgs_cache;
    // The same for USGS's feed read for the circle around home.
    std::shared_ptr<AnswerCache> _usgs_nearby_cache;
    NearbyWatch _watch;
    // Each agency's last answer around home read whole, by `Agency`.
    std::array<QuakeEventList, 3> _last_nearby;
    // Each agency's requests in flight, by `Agency`.
    std::array<std::shared_ptr<Job>, 3> _jobs;
    // Moved on by `abandon`, so that nothing of an abandoned job is handed over.
    quint64 _generation = 0;
    // The cycle running: its threshold, its answers so far and the agencies it still waits for.
    bool _cycle = false;
    quint64 _cycle_number = 0;
    double _cycle_min_mag = MIN_MAG;
    AgencyAnswers _cycle_answers;
    int _cycle_left = 0;
    // Agencies whose part of the cycle starts once their own request in flight has ended.
    std::array<bool, 3> _cycle_waiting{};
    bool _pending = false;
    double _pending_min_mag = MIN_MAG;
    // The fetches, on the worker pool.
    PooledTasks _tasks;
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::Agency)
Q_DECLARE_METATYPE(varnholt::AgencyAnswer)
