#include "sources/tsunami/tsunami_watch.h"

#include "sources/answer_cache.h"
#include "sources/feed_reading.h"
#include "sources/tsunami/tsunami_atom.h"
#include "sources/tsunami/tsunami_cap.h"
#include "sources/tsunami/tsunami_feeds.h"
#include "sources/tsunami/tsunami_link_path.h"

#include <algorithm>
#include <atomic>

namespace varnholt {

namespace {

// Once stopped, a fetch ends as soon as its HTTP client notices the stop check; this only bounds
// the wait should a client be slow to notice.
constexpr int THREAD_END_WAIT_MS = 2000;

constexpr const char* FEED_URLS[] = {NTWC_ATOM_URL, PTWC_ATOM_URL};
constexpr const char* FEED_CENTRES[] = {"NTWC", "PTWC"};

// The time-out of the next request: the usual one, or what is left of the deadline.
int timeout_within(const QDeadlineTimer& deadline)
{
    return int(std::min<qint64>(TSUNAMI_TIMEOUT_MS, deadline.remainingTime()));
}

} // namespace

QList<TsunamiMessage> fetch_tsunami_feed(HttpClient& http, const QByteArray& feed_url, AnswerCache* cache,
                                         const QSet<QString>& completed, const StopCheck& stop,
                                         const QDeadlineTimer& deadline, AgencyOutcome* outcome)
{
    AgencyOutcome result;
    QList<TsunamiMessage> messages;
    const auto finish = [&] {
        result.at = current_utc_micros();
        if (outcome)
            *outcome = result;
        return messages;
    };
    const HttpHeaders validators = cache ? cache->validators(feed_url) : HttpHeaders{};
    HttpResponse response = validators.isEmpty()
                                ? http.get(feed_url, timeout_within(deadline), stop)
                                : http.get_with_headers(feed_url, timeout_within(deadline), validators, stop);
    const std::optional<QByteArray> kept = cache ? cache->body(feed_url) : std::nullopt;
    const bool not_modified = response.ok && response.status == 304 && kept;
    if (not_modified)
        response.body = *kept;
    if (!response.ok) {
        result.error = failure_words(response);
        return finish();
    }
    if (response.status >= 400 || (response.status == 304 && !not_modified)) {
        result.error = QStringLiteral("HTTP %1").arg(response.status);
        return finish();
    }
    const TsunamiAtomRead read = parse_tsunami_atom(response.body);
    if (!read.ok) {
        result.error = QStringLiteral("unexpected answer");
        return finish();
    }
    result.ok = true;
    if (cache && !not_modified)
        cache->keep(feed_url, response);
    messages = read.messages;
    const QUrl feed(QString::fromLatin1(feed_url));
    for (TsunamiMessage& message : messages) {
        if (completed.contains(tsunami_message_key(message)) || deadline.hasExpired() || (stop && stop()))
            continue;
        const std::optional<QUrl> cap_url = tsunami_cap_fetch_url(message.cap_url, feed);
        if (!cap_url)
            continue;
        const HttpResponse cap = http.get(cap_url->toEncoded(), timeout_within(deadline), stop);
        if (!cap.ok || cap.status != 200)
            continue;
        if (const std::optional<CapAlert> alert = parse_cap_alert(cap.body))
            merge_cap_alert(message, *alert);
    }
    return finish();
}

// Shared by the watch and its two pooled fetches: each fetch writes only its own feed's part before
// it ends, and the watch reads the parts once both have been reported back on its thread.
struct TsunamiWatch::Job
{
    std::atomic<bool> stop{false};
    QSet<QString> completed;
    std::array<QList<TsunamiMessage>, 2> messages;
    std::array<AgencyOutcome, 2> outcomes;
    int running = 2;
};

TsunamiWatch::TsunamiWatch(HttpClient& http, QObject* parent)
    : QObject(parent), _http(http), _caches{std::make_shared<AnswerCache>(), std::make_shared<AnswerCache>()},
      _tasks(this)
{
    qRegisterMetaType<TsunamiAnswer>();
    // A coarse timer may fire a little early, and the poll would then wait for the next tick.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(_interval_ms);
    connect(&_timer, &QTimer::timeout, this, &TsunamiWatch::poll);
}

TsunamiWatch::~TsunamiWatch()
{
    stop();
    _tasks.detach(THREAD_END_WAIT_MS);
}

bool tsunami_poll_due(qint64 since_last_ms, int interval_ms)
{
    return since_last_ms >= qint64(interval_ms) - interval_ms / 10;
}

void TsunamiWatch::start()
{
    _timer.start();
    poll();
}

void TsunamiWatch::stop()
{
    _timer.stop();
    ++_generation;
    if (_job) {
        _job->stop = true;
        _job.reset();
    }
}

bool TsunamiWatch::running() const
{
    return _timer.isActive();
}

bool TsunamiWatch::busy() const
{
    return _job != nullptr;
}

void TsunamiWatch::set_poll_interval_ms(int interval_ms)
{
    _interval_ms = interval_ms;
    _timer.setInterval(interval_ms);
}

void TsunamiWatch::poll()
{
    if (_job || (_last_start.isValid() && !tsunami_poll_due(_last_start.elapsed(), _interval_ms)))
        return;
    _last_start.start();
    auto job = std::make_shared<Job>();
    job->completed = _completed;
    _job = job;
    const quint64 generation = ++_generation;
    HttpClient* http = &_http;
    for (int feed = 0; feed < 2; ++feed) {
        _tasks.start(
            [http, job, feed, cache = _caches[std::size_t(feed)]] {
                const auto stop = [job] { return job->stop.load(); };
                job->messages[std::size_t(feed)] = fetch_tsunami_feed(
                    *http, FEED_URLS[feed], cache.get(), job->completed, stop,
                    QDeadlineTimer(TSUNAMI_FEED_DEADLINE_MS), &job->outcomes[std::size_t(feed)]);
            },
            [this, generation] { _on_finished(generation); });
    }
}

void TsunamiWatch::_on_finished(quint64 generation)
{
    if (!_job || generation != _generation || --_job->running > 0)
        return;
    const std::shared_ptr<Job> job = std::exchange(_job, nullptr);
    TsunamiAnswer answer;
    answer.outcome.ok = true;
    QStringList errors;
    for (std::size_t feed = 0; feed < 2; ++feed) {
        answer.messages += job->messages[feed];
        const AgencyOutcome& outcome = job->outcomes[feed];
        if (!outcome.ok) {
            answer.outcome.ok = false;
            errors.append(QLatin1String(FEED_CENTRES[feed]) + QStringLiteral(": ") + outcome.error);
        }
        answer.outcome.at = std::max(answer.outcome.at, outcome.at);
    }
    answer.outcome.error = errors.join(QStringLiteral(", "));
    for (const TsunamiMessage& message : std::as_const(answer.messages)) {
        if (message.msg_type != TsunamiMsgType::Unknown)
            _completed.insert(tsunami_message_key(message));
    }
    emit answered(answer);
}

} // namespace varnholt
