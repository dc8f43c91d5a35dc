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

// Shared by the poller and its worker thread: the thread writes `answers` before it finishes and the
// poller reads them only after the queued `finished` has arrived.
struct FeedPoller::Job
{
    std::atomic<bool> stop{false};
    double min_mag = MIN_MAG;
    AgencyAnswers answers;
};

FeedPoller::FeedPoller(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _usgs_cache(std::make_shared<UsgsAnswerCache>())
{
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
    _job = job;
    const quint64 generation = ++_generation;

    HttpClient* http = &_http;
    QThread* thread = QThread::create([http, job, cache = _usgs_cache] {
        job->answers = fetch_agencies(
            *http, job->min_mag, [job] { return job->stop.load(); }, std::nullopt, cache.get());
    });
    thread->setObjectName(QStringLiteral("feed poll"));
    // `finished` is emitted on the worker thread, so this arrives queued on ours.
    connect(thread, &QThread::finished, this, [this, generation] { _on_finished(generation); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    _threads.removeAll(nullptr);
    _threads.append(thread);
    thread->start();
}

void FeedPoller::_on_finished(quint64 generation)
{
    // A fetch that was abandoned (or replaced since) is no longer wanted.
    if (!_job || generation != _generation)
        return;
    const std::shared_ptr<Job> job = std::move(_job);
    _job.reset();
    const bool again = std::exchange(_pending, false);
    emit answered(job->answers, job->min_mag);
    // A receiver that started a fetch of its own while handling this one, or abandoned polling,
    // has moved the generation on; the waiting request is then covered or void.
    if (again && generation == _generation)
        _start(_pending_min_mag);
}

} // namespace varnholt
