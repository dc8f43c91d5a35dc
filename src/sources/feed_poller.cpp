#include "sources/feed_poller.h"

#include "catalogue/agency.h"
#include "platform/http_client.h"
#include "sources/all_agencies.h"
#include "sources/answer_cache.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/nearby_requests.h"
#include "sources/usgs/usgs_feed.h"

#include <QDeadlineTimer>
#include <QThread>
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

// Shared by the poller and its worker threads: each thread writes only its own request's part of
// `answers` before it finishes, and the poller reads that part only after the queued `finished`
// of that thread has arrived.
struct FeedPoller::Job
{
    std::atomic<bool> stop{false};
    double min_mag = MIN_MAG;
    UtcMicros now = 0;
    NearbyWatch watch;
    std::optional<NearbyRequests> nearby;
    AgencyAnswers answers;
    // Requests still running, by agency.
    std::array<int, 3> running{};
    int agencies_ended = 0;
};

FeedPoller::FeedPoller(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _usgs_cache(std::make_shared<AnswerCache>()),
      _usgs_nearby_cache(std::make_shared<AnswerCache>())
{
    qRegisterMetaType<Agency>();
    qRegisterMetaType<AgencyAnswer>();
}

FeedPoller::~FeedPoller()
{
    abandon();
    QDeadlineTimer deadline(THREAD_END_WAIT_MS);
    for (const QPointer<QThread>& thread : std::as_const(_threads)) {
        if (thread)
            thread->wait(deadline);
    }
}

void FeedPoller::set_nearby_watch(const NearbyWatch& watch)
{
    _watch = watch;
}

void FeedPoller::request(double min_mag)
{
    if (_job) {
        _pending = true;
        _pending_min_mag = min_mag;
        return;
    }
    _start(min_mag);
}

bool FeedPoller::busy() const
{
    return _job != nullptr;
}

void FeedPoller::abandon()
{
    _pending = false;
    ++_generation;
    if (_job) {
        _job->stop = true;
        _job.reset();
    }
}

void FeedPoller::_start(double min_mag)
{
    auto job = std::make_shared<Job>();
    job->min_mag = min_mag;
    job->now = current_utc_micros();
    job->watch = _watch;
    job->nearby = nearby_requests(_watch, min_mag, job->now);
    if (job->nearby) {
        job->answers.nearby = true;
        job->answers.nearby_min_mag = job->nearby->circle.min_mag;
    }
    _job = job;
    const quint64 generation = ++_generation;

    HttpClient* http = &_http;
    const auto stop = [job] { return job->stop.load(); };
    _threads.removeAll(nullptr);
    const int requests = job->nearby ? REQUEST_COUNT : USGS_NEARBY_REQUEST;
    for (int request = 0; request < requests; ++request)
        ++job->running[std::size_t(agency_of(request))];
    for (int request = 0; request < requests; ++request) {
        QThread* thread = QThread::create([http, job, stop, request, cache = _usgs_cache,
                                           nearby_cache = _usgs_nearby_cache] {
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
                    *http, job->nearby ? std::min(job->min_mag, job->nearby->circle.min_mag) : job->min_mag,
                    stop, &a.geonet_outcome);
                break;
            case USGS_NEARBY_REQUEST:
                a.usgs_nearby = fetch_usgs_query(*http, job->nearby->usgs, job->nearby->circle.min_mag, stop,
                                                 &a.usgs_nearby_outcome, nearby_cache.get());
                break;
            case EMSC_NEARBY_REQUEST:
                a.emsc_nearby = fetch_emsc_circles(*http, job->nearby->emsc, job->nearby->circle.min_mag,
                                                   stop, &a.emsc_nearby_outcome);
                break;
            }
        });
        thread->setObjectName(QStringLiteral("feed poll ") + agency_name(agency_of(request)));
        // `finished` is emitted on the worker thread, so this arrives queued on ours.
        connect(thread, &QThread::finished, this,
                [this, generation, request] { _on_finished(generation, request); });
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        _threads.append(thread);
        thread->start();
    }
}

void FeedPoller::_on_finished(quint64 generation, int request)
{
    // A cycle that was abandoned (or replaced since) is no longer wanted.
    if (!_job || generation != _generation)
        return;
    // Held here, since a receiver may abandon the cycle while handling its agency.
    const std::shared_ptr<Job> job = _job;
    const Agency agency = agency_of(request);
    if (--job->running[std::size_t(agency)] > 0) {
        // Only the agency's request around home is still out.
        if (request < USGS_NEARBY_REQUEST)
            _hand_over(*job, agency, true);
        return;
    }
    ++job->agencies_ended;
    _hand_over(*job, agency, false);
    if (job->agencies_ended < int(std::size(AGENCIES)) || generation != _generation)
        return;
    _job.reset();
    const bool again = std::exchange(_pending, false);
    emit answered(job->answers, job->min_mag);
    // A receiver that started a cycle of its own while handling this one, or abandoned polling,
    // has moved the generation on; the waiting request is then covered or void.
    if (again && generation == _generation)
        _start(_pending_min_mag);
}

void FeedPoller::_hand_over(Job& job, Agency agency, bool nearby_pending)
{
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
