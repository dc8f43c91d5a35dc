#pragma once

#include "catalogue/quake_event.h"
#include "platform/http_client.h"
#include "platform/pool_worker.h"
#include "stations/waveform_result.h"

namespace varnholt {

/**
 * Runs one waveform lookup on the worker pool and emits its result exactly once. Made without
 * a Qt parent so that it can outlive a window closed while it runs; owners connect
 * `PoolWorker::ended` to `deleteLater`. An interruption request aborts the request in flight at
 * once and ends the lookup as a stopped one.
 */
class WaveformWorker : public PoolWorker
{
    Q_OBJECT

public:
    // `http` must outlive the worker and be safe to call from its thread.
    WaveformWorker(QuakeEvent event, HttpClient& http, QObject* parent = nullptr);
    // Stops a worker that is still running and waits for its run to end, so that no pool thread ever
    // runs on a destroyed object.
    ~WaveformWorker() override;

    const QuakeEvent& quake_event() const;

signals:
    // Before `PoolWorker::ended`.
    void finished(varnholt::WaveformResult result);

protected:
    void run() override;

private:
    const QuakeEvent _event;
    HttpClient& _http;
};

} // namespace varnholt
