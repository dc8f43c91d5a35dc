#include "platform/worker_pool.h"

#include <QDeadlineTimer>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

namespace varnholt {

QThreadPool& worker_pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(WORKER_POOL_THREADS);
        // Idle threads stay: a poll every few seconds would otherwise make them again.
        made->setExpiryTimeout(-1);
        made->setObjectName(QStringLiteral("worker pool"));
        return made;
    }();
    return *pool;
}

struct PooledTasks::Shared
{
    std::mutex mutex;
    std::condition_variable ended;
    QObject* owner = nullptr;
    int running = 0;
};

PooledTasks::PooledTasks(QObject* owner) : _shared(std::make_shared<Shared>())
{
    _shared->owner = owner;
}

PooledTasks::~PooledTasks()
{
    detach(0);
}

void PooledTasks::start(std::function<void()> work, std::function<void()> done)
{
    {
        const std::lock_guard lock(_shared->mutex);
        ++_shared->running;
    }
    worker_pool().start([shared = _shared, work = std::move(work), done = std::move(done)]() mutable {
        work();
        const std::lock_guard lock(shared->mutex);
        // Posted under the lock, so the owner cannot be destroyed in between; an event posted to it
        // before it detached is removed with it.
        if (shared->owner)
            QMetaObject::invokeMethod(shared->owner, std::move(done), Qt::QueuedConnection);
        --shared->running;
        shared->ended.notify_all();
    });
}

void PooledTasks::detach(int wait_ms)
{
    std::unique_lock lock(_shared->mutex);
    if (wait_ms > 0) {
        _shared->ended.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                [this] { return _shared->running == 0; });
    }
    _shared->owner = nullptr;
}

} // namespace varnholt
