#pragma once

#include "fake_http_client.h"
#include "platform/pool_worker.h"
#include "stations/waveform_worker.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <algorithm>
#include <atomic>

namespace varnholt::test {

// A FakeHttpClient that remembers the waveform workers that asked, so a test can wait until every
// one of them has ended and been deleted.
class TrackingHttpClient : public FakeHttpClient
{
public:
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
        {
            QMutexLocker lock(&_track_mutex);
            const QPointer<WaveformWorker> worker(qobject_cast<WaveformWorker*>(PoolWorker::current()));
            if (worker && !_workers.contains(worker))
                _workers.append(worker);
        }
        return FakeHttpClient::get(url, timeout_ms, stop);
    }

private:
    mutable QMutex _track_mutex;
    QList<QPointer<WaveformWorker>> _workers;
};

} // namespace varnholt::test
