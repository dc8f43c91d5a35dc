#pragma once

#include "catalogue/agency_feeds.h"
#include "catalogue/quake_event.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QThread;

namespace varnholt {

class HttpClient;
class UsgsAnswerCache;

/**
 * Runs `fetch_agencies` on a worker thread of its own, one fetch at a time, and hands each agency's
 * list and outcome back on the owner's thread through `answered`; merging is left to the receiver.
 *
 * Requests that arrive while a fetch is running are folded into one further fetch, started right
 * after the running one has been handed over, with the threshold of the latest request. A fetch can
 * be abandoned at any time: its requests are aborted through their stop check and its result is
 * dropped, so nobody ever waits on an agency.
 */
class FeedPoller : public QObject
{
    Q_OBJECT

public:
    explicit FeedPoller(HttpClient& http, QObject* parent = nullptr);
    // Abandons the fetch in flight and waits a short, bounded time for its thread to end, because
    // the thread still uses the HTTP client that its creator is about to destroy.
    ~FeedPoller() override;

    // Starts a fetch at `min_mag` now, or once more after the running one when one is running.
    void request(double min_mag);
    // True from the start of a fetch until its result has been handed over or it was abandoned.
    bool busy() const;
    // Drops the running fetch (aborting its requests) and any request waiting behind it.
    void abandon();

signals:
    // Each agency's list and outcome of one fetch, and the threshold it was started with.
    void answered(const AgencyAnswers& answers, double min_mag);

private:
    struct Job;

    void _start(double min_mag);
    void _on_finished(quint64 generation);

    HttpClient& _http;
    // The USGS answer kept for the validators of the next fetch; shared with running fetch threads.
    std::shared_ptr<UsgsAnswerCache> _usgs_cache;
    std::shared_ptr<Job> _job;
    quint64 _generation = 0;
    bool _pending = false;
    double _pending_min_mag = MIN_MAG;
    // Every fetch thread that may still be running, abandoned ones included.
    QList<QPointer<QThread>> _threads;
};

} // namespace varnholt
