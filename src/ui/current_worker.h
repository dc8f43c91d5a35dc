#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <type_traits>

namespace varnholt {

// The one way a window takes a worker's result: `signal` of `worker` reaches `slot` of `receiver`
// queued, and only while `worker` is still the receiver's `current` one. A result queued before its
// worker was replaced or abandoned still arrives and is dropped here; the guard also tells a deleted
// worker from a new one made at the same address.
template <typename Worker, typename Result, typename Receiver, typename Slot>
void connect_current(Worker* worker, void (Worker::*signal)(Result), Receiver* receiver,
                     const QPointer<Worker>& current, Slot slot)
{
    QObject::connect(
        worker, signal, receiver,
        [receiver, slot, &current, sent_by = QPointer<Worker>(worker)](const std::decay_t<Result>& result) {
            if (sent_by && sent_by == current)
                std::invoke(slot, receiver, result);
        },
        Qt::QueuedConnection);
}

} // namespace varnholt
