#pragma once

#include "catalogue/agency.h"
#include "platform/http_client.h"
#include "platform/worker_pool.h"
#include "sources/tsunami/tsunami_message.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <array>
#include <memory>

namespace varnholt {

class AnswerCache;

// The centres' feeds are asked at most this often.
inline constexpr int TSUNAMI_POLL_INTERVAL_MS = 60'000;
// Each request's time-out, as the agencies'.
inline constexpr int TSUNAMI_TIMEOUT_MS = 12'000;
// One feed's requests in all (the feed and the CAP documents of its entries) end by then.
inline constexpr int TSUNAMI_FEED_DEADLINE_MS = 30'000;

// Whether a poll may start `since_last_ms` after the last one started. The timer's ticks may come a
// little early (coarse timers fire up to 5 % before their interval), and a tick refused for that
// would leave the feeds unasked for a second interval; a poll that comes much earlier, as a manual
// check does, waits.
bool tsunami_poll_due(qint64 since_last_ms, int interval_ms);

// What one poll of both feeds brought.
struct TsunamiAnswer
{
    // Every message the feeds list, each completed by its CAP document once that was read whole.
    QList<TsunamiMessage> messages;
    // Read whole when both feeds were; otherwise the failures, each with its centre's name.
    AgencyOutcome outcome;
};

// One centre's feed: asked with the validators kept in `cache` (a 304 re-reads the kept answer),
// then the CAP document of each entry whose message key is not in `completed`, fetched only from
// the feed's own host (`tsunami_cap_fetch_url`) and merged into its message when it is a whole,
// well-formed alert of that message. Every request ends by `deadline`. Never fails: `outcome` says
// whether the feed itself was read whole, and why not.
QList<TsunamiMessage> fetch_tsunami_feed(HttpClient& http, const QByteArray& feed_url, AnswerCache* cache,
                                         const QSet<QString>& completed, const StopCheck& stop,
                                         const QDeadlineTimer& deadline, AgencyOutcome* outcome);

/**
 * Polls the two warning centres' Atom feeds (`NTWC_ATOM_URL`, `PTWC_ATOM_URL`) at most once a
 * minute, each fetched on the worker pool, and hands both back together on the owner's thread
 * (`answered`). The CAP document of a message is fetched until it has been read whole once. A poll
 * can be abandoned at any time: its requests are aborted through their stop check and its result
 * is dropped.
 */
class TsunamiWatch : public QObject
{
    Q_OBJECT

public:
    explicit TsunamiWatch(HttpClient& http, QObject* parent = nullptr);
    // Abandons the poll in flight and waits a short, bounded time for its threads, which use the
    // HTTP client.
    ~TsunamiWatch() override;

    // Polls now and then every minute.
    void start();
    // Stops the polls and abandons the one in flight.
    void stop();
    bool running() const;
    // A poll now, unless one is running or the last one started less than the poll interval ago.
    void poll();
    // A poll is in flight.
    bool busy() const;
    // Tests shorten the interval.
    void set_poll_interval_ms(int interval_ms);

signals:
    void answered(const varnholt::TsunamiAnswer& answer);

private:
    struct Job;

    void _on_finished(quint64 generation);

    HttpClient& _http;
    std::array<std::shared_ptr<AnswerCache>, 2> _caches;
    // The message keys whose CAP document has been read whole.
    QSet<QString> _completed;
    QTimer _timer;
    QElapsedTimer _last_start;
    int _interval_ms = TSUNAMI_POLL_INTERVAL_MS;
    std::shared_ptr<Job> _job;
    quint64 _generation = 0;
    // The feeds' fetches, on the worker pool.
    PooledTasks _tasks;
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::TsunamiAnswer)
