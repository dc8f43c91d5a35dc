#include "sources/feed_poller.h"

#include "catalogue/agency.h"
#include "platform/http_client.h"
#include "sources/all_agencies.h"
#include "sources/answer_cache.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/nearby_requests.h"
#include "sources/usgs/usgs_feed.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace varnholt {

namespace {

// Once stopped, a fetch ends as soon as its HTTP client notices the stop check; this only bounds
// the wait should a client be slow to notice.
constexpr int THREAD_END_WAIT_MS = 2000;

// The requests of one cycle; the last two only with a circle around home.
enum Request
{
    USGS_REQUEST,
    EMSC_REQUEST,
    GEONET_REQUEST,
    USGS_NEARBY_REQUEST,
    EMSC_NEARBY_REQUEST,
    REQUEST_COUNT
};

Agency agency_of(int request)
{
    switch (request) {
    case USGS_REQUEST:
    case USGS_NEARBY_REQUEST:
        return Agency::Usgs;
    case EMSC_REQUEST:
    case EMSC_NEARBY_REQUEST:
        return Agency::Emsc;
    default:
        return Agency::GeoNet;
    }
}

} // namespace

// One agency's requests, shared by the poller and its pooled fetches: each fetch writes only its own
// request's part of `answers` before it ends, and the poller reads that part only once that fetch's
// end has been reported back on its thread.
struct FeedPoller::Job
{
    std::atomic<bool> stop{false};
    Agency agency = Agency::Usgs;
    double min_mag = MIN_MAG;
    UtcMicros now = 0;
    NearbyWatch watch;
    std::optional<NearbyRequests> nearby;
    AgencyAnswers answers;
    // Requests still running.
    int running = 0;
    // Part of the cycle running when it started.
    bool in_cycle = false;
};

FeedPoller::FeedPoller(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _usgs_cache(std::make_shared<AnswerCache>()),
      _usgs_nearby_cache(std::make_shared<AnswerCache>()), _tasks(this)
{
    qRegisterMetaType<Agency>();
    qRegisterMetaType<AgencyAnswer>();
}

FeedPoller::~FeedPoller()
{
    abandon();
    _tasks.detach(THREAD_END_WAIT_MS);
}

void FeedPoller::set_nearby_watch(const NearbyWatch& watch)
{
    _watch = watch;
}

void FeedPoller::request(double min_mag)
{
    if (_cycle) {
        _pending = true;
        _pending_min_mag = min_mag;
        return;
    }
    _start_cycle(min_mag);
}

void FeedPoller::request_agency(Agency agency, double min_mag)
{
    if (_jobs[std::size_t(agency)])
        return;
    _start_job(agency, min_mag, false);
}

bool FeedPoller::busy() const
{
    return _cycle || std::any_of(_jobs.begin(), _jobs.end(), [](const auto& job) { return job != nullptr; });
}

void FeedPoller::abandon()
{
    _pending = false;
    _cycle = false;
    _cycle_waiting = {};
    ++_generation;
    for (std::shared_ptr<Job>& job : _jobs) {
        if (job) {
            job->stop = true;
            job.reset();
        }
    }
}

void FeedPoller::_start_cycle(double min_mag)
{
    _cycle = true;
    ++_cycle_number;
    _cycle_min_mag = min_mag;
    _cycle_left = int(std::size(AGENCIES));
    _cycle_answers = {};
    if (const auto nearby = nearby_requests(_watch, min_mag, current_utc_micros())) {
        _cycle_answers.nearby = true;
        _cycle_answers.nearby_min_mag = nearby->circle.min_mag;
    }
    for (const Agency agency : AGENCIES) {
        if (_jobs[std::size_t(agency)])
            _cycle_waiting[std::size_t(agency)] = true;
        else
            _start_job(agency, min_mag, true);
    }
}

void FeedPoller::_start_job(Agency agency, double min_mag, bool in_cycle)
{
    auto job = std::make_shared<Job>();
    job->agency = agency;
    job->min_mag = min_mag;
    job->now = current_utc_micros();
    job->watch = _watch;
    job->nearby = nearby_requests(_watch, min_mag, job->now);
    if (job->nearby) {
        job->answers.nearby = true;
        job->answers.nearby_min_mag = job->nearby->circle.min_mag;
    }
    job->in_cycle = in_cycle;
    _jobs[std::size_t(agency)] = job;

    QList<int> requests;
    for (int request = 0; request < (job->nearby ? REQUEST_COUNT : USGS_NEARBY_REQUEST); ++request) {
        if (agency_of(request) == agency)
            requests.append(request);
    }
    job->running = int(requests.size());
    HttpClient* http = &_http;
    const auto stop = [job] { return job->stop.load(); };
    for (const int request : std::as_const(requests)) {
        _tasks.start(
            [http, job, stop, request, cache = _usgs_cache, nearby_cache = _usgs_nearby_cache] {
                AgencyAnswers& a = job->answers;
                switch (request) {
                case USGS_REQUEST:
                    a.usgs = fetch_usgs_m5_plus(*http, job->min_mag, stop, &a.usgs_outcome, cache.get());
                    break;
                case EMSC_REQUEST:
                    a.emsc = fetch_emsc_m5_plus(*http, job->min_mag, stop, job->now, &a.emsc_outcome);
                    break;
                case GEONET_REQUEST:
                    // GeoNet's one answer holds the small New Zealand quakes as well.
                    a.geonet = fetch_geonet_m5_plus(
                        *http,
                        job->nearby ? std::min(job->min_mag, job->nearby->circle.min_mag) : job->min_mag,
                        stop, &a.geonet_outcome);
                    break;
                case USGS_NEARBY_REQUEST:
                    a.usgs_nearby = fetch_usgs_query(*http, job->nearby->usgs, job->nearby->circle.min_mag,
                                                     stop, &a.usgs_nearby_outcome, nearby_cache.get());
                    break;
                case EMSC_NEARBY_REQUEST:
                    a.emsc_nearby = fetch_emsc_circles(*http, job->nearby->emsc, job->nearby->circle.min_mag,
                                                       stop, &a.emsc_nearby_outcome);
                    break;
                }
            },
            [this, job, request] { _on_finished(job, request); });
    }
}

void FeedPoller::_on_finished(const std::shared_ptr<Job>& job, int request)
{
    const std::size_t slot = std::size_t(job->agency);
    // A job that was abandoned is no longer wanted.
    if (_jobs[slot] != job)
        return;
    if (--job->running > 0) {
        // Only the agency's request around home is still out.
        if (request < USGS_NEARBY_REQUEST)
            _hand_over(*job, true);
        return;
    }
    _jobs[slot].reset();
    const quint64 generation = _generation;
    _hand_over(*job, false);
    // A receiver may have abandoned polling while handling the agency.
    if (generation != _generation || !_cycle)
        return;
    if (job->in_cycle) {
        AgencyAnswers& a = _cycle_answers;
        const AgencyAnswers& j = job->answers;
        switch (job->agency) {
        case Agency::Usgs:
            a.usgs = j.usgs;
            a.usgs_outcome = j.usgs_outcome;
            a.usgs_nearby = j.usgs_nearby;
            a.usgs_nearby_outcome = j.usgs_nearby_outcome;
            break;
        case Agency::Emsc:
            a.emsc = j.emsc;
            a.emsc_outcome = j.emsc_outcome;
            a.emsc_nearby = j.emsc_nearby;
            a.emsc_nearby_outcome = j.emsc_nearby_outcome;
            break;
        case Agency::GeoNet:
            a.geonet = j.geonet;
            a.geonet_outcome = j.geonet_outcome;
            break;
        }
        --_cycle_left;
    }
    if (std::exchange(_cycle_waiting[slot], false)) {
        // A receiver may have asked the agency again already; that request is its part then.
        if (_jobs[slot])
            _jobs[slot]->in_cycle = true;
        else
            _start_job(job->agency, _cycle_min_mag, true);
    }
    if (_cycle_left > 0)
        return;
    _cycle = false;
    const quint64 cycle = _cycle_number;
    const bool again = std::exchange(_pending, false);
    const AgencyAnswers answers = std::move(_cycle_answers);
    emit answered(answers, _cycle_min_mag);
    // A receiver that started a cycle of its own while handling this one, or abandoned polling,
    // has moved the count on; the waiting request is then covered or void.
    if (again && cycle == _cycle_number && generation == _generation)
        _start_cycle(_pending_min_mag);
}

void FeedPoller::_hand_over(Job& job, bool nearby_pending)
{
    const Agency agency = job.agency;
    const AgencyAnswers& a = job.answers;
    QuakeEventList& last_nearby = _last_nearby[std::size_t(agency)];
    const auto answer = [&](const QuakeEventList& events, const AgencyOutcome& outcome,
                            const QuakeEventList* nearby, const AgencyOutcome* nearby_outcome) {
        AgencyAnswer handed{.events = events,
                            .outcome = outcome,
                            .min_mag = job.min_mag,
                            .watch = job.watch,
                            .nearby = {},
                            .nearby_pending = nearby_pending};
        if (!a.nearby)
            return handed;
        if (nearby_pending) {
            handed.events = agency_list_near_home(events, &last_nearby, job.watch, job.min_mag);
            return handed;
        }
        handed.events = agency_list_near_home(events, nearby, job.watch, job.min_mag);
        if (nearby_outcome) {
            handed.nearby = *nearby_outcome;
            if (nearby_outcome->ok)
                last_nearby = *nearby;
        }
        return handed;
    };
    switch (agency) {
    case Agency::Usgs:
        emit agency_answered(agency, answer(a.usgs, a.usgs_outcome, &a.usgs_nearby, &a.usgs_nearby_outcome));
        break;
    case Agency::Emsc:
        emit agency_answered(agency, answer(a.emsc, a.emsc_outcome, &a.emsc_nearby, &a.emsc_nearby_outcome));
        break;
    case Agency::GeoNet:
        // GeoNet's one answer holds its small quakes.
        emit agency_answered(agency, answer(a.geonet, a.geonet_outcome, nullptr, nullptr));
        break;
    }
}

} // namespace varnholt
