#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace varnholt::test {

/**
 * Answers the next modal window of type `Modal` from inside its own event loop, so that code which
 * runs a dialog or message box with exec() can be driven without blocking: `answer` gets the window
 * once it is the active modal one and must close it. Destroying the returned object stops waiting.
 */
template <typename Modal> std::unique_ptr<QTimer> answer_modal(std::function<void(Modal*)> answer)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(0);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, answer = std::move(answer)] {
        if (auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget())) {
            raw->stop();
            answer(modal);
        }
    });
    timer->start();
    return timer;
}

} // namespace varnholt::test
