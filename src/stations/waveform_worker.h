#pragma once

#include "catalogue/quake_event.h"
#include "platform/http_client.h"
#include "stations/waveform_result.h"

#include <QThread>

namespace varnholt {

/**
 * Runs one waveform lookup on a thread of its own and emits its result exactly once. Made without
 * a Qt parent so that it can outlive a window closed while it runs; owners connect
 * `QThread::finished` to `deleteLater`. An interruption request aborts the request in flight at
 * once and ends the lookup as a stopped one.
 */
class WaveformWorker : public QThread
{
    Q_OBJECT

public:
    // `http` must outlive the worker and be safe to call from its thread.
    WaveformWorker(QuakeEvent event, HttpClient& http, QObject* parent = nullptr);
    // Stops a worker that is still running and waits for its thread, so that no thread ever runs on
    // a destroyed object, including the moment between `QThread::finished` and the thread's end.
    ~WaveformWorker() override;

    const QuakeEvent& quake_event() const;

signals:
    // Not `QThread::finished`: connections to the end of the run name that one through QThread.
    void finished(varnholt::WaveformResult result);

protected:
    void run() override;

private:
    const QuakeEvent _event;
    HttpClient& _http;
};

} // namespace varnholt
