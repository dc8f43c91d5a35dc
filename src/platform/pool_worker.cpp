/*
 * Runs one job on the shared pool and lets its owner interrupt it or wait for it. The queued
 * lambda calls run, emits ended, then marks the shared state done under its mutex, which wakes
 * wait. Interruption is a flag that run has to poll, so destruction blocks until run returns.
 */
#include "platform/pool_worker.h"

#include "platform/worker_pool.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace varnholt {

namespace {

thread_local PoolWorker* running_worker = nullptr;

} // namespace

struct PoolWorker::State
{
    std::atomic<bool> interrupted{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool started = false;
    bool done = false;
};

PoolWorker::PoolWorker(QObject* parent) : QObject(parent), _state(std::make_shared<State>())
{
}

PoolWorker::~PoolWorker()
{
    requestInterruption();
    wait();
}

void PoolWorker::start()
{
    {
        const std::lock_guard lock(_state->mutex);
        // A repeated start does nothing, even after the job has finished.
        if (_state->started)
            return;
        _state->started = true;
    }
    // The job's own reference keeps the mutex and condition alive once wait lets the owner destroy
    // the worker.
    worker_pool().start([this, state = _state] {
        running_worker = this;
        run();
        emit ended();
        running_worker = nullptr;
        // The worker may be destroyed as soon as this is seen: only the shared state is used.
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
}

void PoolWorker::requestInterruption()
{
    _state->interrupted = true;
}

bool PoolWorker::isInterruptionRequested() const
{
    return _state->interrupted.load();
}

bool PoolWorker::wait(QDeadlineTimer deadline)
{
    std::unique_lock lock(_state->mutex);
    const auto finished = [this] { return !_state->started || _state->done; };
    // A forever deadline reports -1 ms remaining, which the clamp below would turn into no wait.
    if (deadline.isForever()) {
        _state->ended.wait(lock, finished);
        return true;
    }
    return _state->ended.wait_for(
        lock, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())), finished);
}

bool PoolWorker::isRunning() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->started && !_state->done;
}

PoolWorker* PoolWorker::current()
{
    return running_worker;
}

} // namespace varnholt
