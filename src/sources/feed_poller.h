#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "sources/all_agencies.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>
#include <memory>

class QThread;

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
 * Asks the three agencies for one cycle, each on a worker thread of its own, and hands each
 * agency's list and outcome back on the owner's thread as soon as that agency's requests have
 * ended (`agency_answered`), then all three together once the last one has ended (`answered`).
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
    // Starts a cycle at `min_mag` now, or once more after the running one when one is running.
    void request(double min_mag);
    // True from the start of a cycle until its last agency has been handed over or it was abandoned.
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

    void _start(double min_mag);
    void _on_finished(quint64 generation, int request);
    void _hand_over(Job& job, Agency agency, bool nearby_pending);

    HttpClient& _http;
    // The USGS answer kept for the validators of the next fetch; shared with running fetch threads.
    std::shared_ptr<AnswerCache> _usgs_cache;
    // The same for USGS's feed read for the circle around home.
    std::shared_ptr<AnswerCache> _usgs_nearby_cache;
    NearbyWatch _watch;
    // Each agency's last answer around home read whole, by `Agency`.
    std::array<QuakeEventList, 3> _last_nearby;
    std::shared_ptr<Job> _job;
    quint64 _generation = 0;
    bool _pending = false;
    double _pending_min_mag = MIN_MAG;
    // Every fetch thread that may still be running, abandoned ones included.
    QList<QPointer<QThread>> _threads;
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::Agency)
Q_DECLARE_METATYPE(varnholt::AgencyAnswer)
