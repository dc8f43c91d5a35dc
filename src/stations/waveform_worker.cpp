#include "stations/waveform_worker.h"

#include "stations/waveform_lookup.h"

namespace varnholt {

WaveformWorker::WaveformWorker(QuakeEvent event, HttpClient& http, QObject* parent)
    : PoolWorker(parent), _event(std::move(event)), _http(http)
{
    // The result reaches its owner through a queued connection.
    qRegisterMetaType<WaveformResult>();
}

const QuakeEvent& WaveformWorker::quake_event() const
{
    return _event;
}

WaveformWorker::~WaveformWorker()
{
    requestInterruption();
    wait();
}

void WaveformWorker::run()
{
    emit finished(lookup_waveform(_http, _event, [this] { return isInterruptionRequested(); }));
}

} // namespace varnholt
