#pragma once

#include "fake_http_client.h"
#include "stations/waveform_worker.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace varnholt::test {

// A FakeHttpClient that remembers the waveform workers that asked, so a test can wait until every
// one of them has ended and been deleted, and that holds chosen requests until `release()`, deaf to
// their stop check, like a request stuck in a read that nothing can abort.
class TrackingHttpClient : public FakeHttpClient
{
public:
    // Holds the next request whose URL contains `url_part`; one request per call.
    void hold(const QByteArray& url_part)
    {
        QMutexLocker lock(&_track_mutex);
        _held.append(url_part);
    }
    void release()
    {
        _released = true;
    }
    // Requests being held right now.
    int holding() const
    {
        return _holding;
    }
    // Whether every worker that asked has been deleted; its result, queued before its deletion, has
    // then been delivered too.
    bool workers_gone() const
    {
        QMutexLocker lock(&_track_mutex);
        return std::all_of(_workers.cbegin(), _workers.cend(), [](const auto& w) { return w.isNull(); });
    }
    qsizetype worker_count() const
    {
        QMutexLocker lock(&_track_mutex);
        return _workers.size();
    }

    HttpResponse get(const QByteArray& url, int timeout_ms, const StopCheck& stop) override
    {
        bool held = false;
        {
            QMutexLocker lock(&_track_mutex);
            const QPointer<WaveformWorker> worker(qobject_cast<WaveformWorker*>(QThread::currentThread()));
            if (worker && !_workers.contains(worker))
                _workers.append(worker);
            const auto part = std::find_if(_held.cbegin(), _held.cend(),
                                           [&](const QByteArray& p) { return url.contains(p); });
            held = part != _held.cend();
            if (held)
                _held.erase(part);
        }
        if (held) {
            ++_holding;
            while (!_released)
                QThread::msleep(1);
            --_holding;
        }
        return FakeHttpClient::get(url, timeout_ms, stop);
    }

private:
    mutable QMutex _track_mutex;
    QList<QByteArray> _held;
    QList<QPointer<WaveformWorker>> _workers;
    std::atomic<bool> _released{false};
    std::atomic<int> _holding{0};
};

} // namespace varnholt::test
