#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QThreadPool;

namespace varnholt {

// The threads that run every blocking job of the program (an agency's request, a station search, a
// waveform lookup). Their number is fixed and they never expire, so no job starts a thread of its
// own; the pool is made on first use and never destroyed, like the HTTP client the jobs use, so an
// abandoned job may still end after `main` has returned.
QThreadPool& worker_pool();
// Threads in the pool: enough for every job that can run at once (five requests of a poll, two
// tsunami feeds, the lookups of the popup and of a detail dialog) and jobs abandoned but not ended.
inline constexpr int WORKER_POOL_THREADS = 12;

/**
 * Blocking jobs of one owner on the worker pool, each followed by its `done` on the owner's thread.
 * Once `detach` has run (the owner's destructor calls it) no `done` is delivered any more, so a job
 * that outlives its owner never reaches it.
 */
class PooledTasks
{
public:
    explicit PooledTasks(QObject* owner);
    ~PooledTasks();
    PooledTasks(const PooledTasks&) = delete;
    PooledTasks& operator=(const PooledTasks&) = delete;

    // Runs `work` on the pool, then `done` queued on the owner's thread.
    void start(std::function<void()> work, std::function<void()> done);
    // Waits at most `wait_ms` for the jobs still running, then delivers nothing more.
    void detach(int wait_ms);

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

} // namespace varnholt
