#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <memory>

namespace varnholt {

/**
 * One blocking job that runs on the worker pool (`worker_pool`) and is handled like a thread of its
 * own: started once, asked to stop through an interruption request, waited for with a deadline.
 * Subclasses implement `run`; it reads `isInterruptionRequested` as its stop check. The object
 * stays on the thread that made it, so its signals reach that thread queued; `ended` follows the
 * subclass's own result signal, and owners connect it to `deleteLater`.
 */
class PoolWorker : public QObject
{
    Q_OBJECT

public:
    explicit PoolWorker(QObject* parent = nullptr);
    // Subclasses interrupt and wait in their own destructor, before their members go.
    ~PoolWorker() override;

    void start();
    void requestInterruption();
    bool isInterruptionRequested() const;
    // True once `run` has returned, or at once when the job was never started.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long time_ms)
    {
        return wait(QDeadlineTimer(qint64(time_ms)));
    }
    bool isRunning() const;

    // The worker whose `run` is executing on the calling thread, if any.
    static PoolWorker* current();

signals:
    // `run` has returned; nothing of the worker is used on the pool after this.
    void ended();

protected:
    virtual void run() = 0;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace varnholt
