#include "catalogue/feed_poller.h"

#include "catalogue/agency_feeds.h"
#include "catalogue/usgs_answer_cache.h"
#include "platform/http_client.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <utility>

namespace varnholt {

namespace {

// Once stopped, a fetch ends as soon as its HTTP client notices the stop check; this only bounds
// the wait should a client be slow to notice.
constexpr int THREAD_END_WAIT_MS = 2000;

} // namespace

// Shared by the poller and its worker threads: each thread writes only its own agency's part of
// `answers` before it finishes, and the poller reads that part only after the queued `finished`
// of that thread has arrived.
struct FeedPoller::Job
{
    std::atomic<bool> stop{false};
    double min_mag = MIN_MAG;
    UtcMicros now = 0;
    AgencyAnswers answers;
    int ended = 0;
};

FeedPoller::FeedPoller(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _usgs_cache(std::make_shared<UsgsAnswerCache>())
{
    qRegisterMetaType<Agency>();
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
    _job = job;
    const quint64 generation = ++_generation;

    HttpClient* http = &_http;
    const auto stop = [job] { return job->stop.load(); };
    _threads.removeAll(nullptr);
    for (const Agency agency : AGENCIES) {
        QThread* thread = QThread::create([http, job, stop, agency, cache = _usgs_cache] {
            AgencyAnswers& a = job->answers;
            switch (agency) {
            case Agency::Usgs:
                a.usgs = fetch_usgs_m5_plus(*http, job->min_mag, stop, &a.usgs_outcome, cache.get());
                break;
            case Agency::Emsc:
                a.emsc = fetch_emsc_m5_plus(*http, job->min_mag, stop, job->now, &a.emsc_outcome);
                break;
            case Agency::GeoNet:
                a.geonet = fetch_geonet_m5_plus(*http, job->min_mag, stop, &a.geonet_outcome);
                break;
            }
        });
        thread->setObjectName(QStringLiteral("feed poll ") + agency_name(agency));
        // `finished` is emitted on the worker thread, so this arrives queued on ours.
        connect(thread, &QThread::finished, this,
                [this, generation, agency] { _on_finished(generation, agency); });
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        _threads.append(thread);
        thread->start();
    }
}

void FeedPoller::_on_finished(quint64 generation, Agency agency)
{
    // A cycle that was abandoned (or replaced since) is no longer wanted.
    if (!_job || generation != _generation)
        return;
    // Held here, since a receiver may abandon the cycle while handling its agency.
    const std::shared_ptr<Job> job = _job;
    const AgencyAnswers& a = job->answers;
    ++job->ended;
    switch (agency) {
    case Agency::Usgs:
        emit agency_answered(agency, a.usgs, a.usgs_outcome, job->min_mag);
        break;
    case Agency::Emsc:
        emit agency_answered(agency, a.emsc, a.emsc_outcome, job->min_mag);
        break;
    case Agency::GeoNet:
        emit agency_answered(agency, a.geonet, a.geonet_outcome, job->min_mag);
        break;
    }
    if (job->ended < int(std::size(AGENCIES)) || generation != _generation)
        return;
    _job.reset();
    const bool again = std::exchange(_pending, false);
    emit answered(job->answers, job->min_mag);
    // A receiver that started a cycle of its own while handling this one, or abandoned polling,
    // has moved the generation on; the waiting request is then covered or void.
    if (again && generation == _generation)
        _start(_pending_min_mag);
}

} // namespace varnholt
