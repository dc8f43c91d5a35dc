#pragma once

#include "catalogue/quake_event.h"
#include "platform/http_client.h"
#include "platform/pool_worker.h"
#include "stations/station_candidate.h"

#include <optional>

namespace varnholt {

/**
 * Runs one `find_nearby_stations` on the worker pool, so that a window can list stations
 * without waiting on the network. Emits `stations_found` exactly once; an interruption request
 * aborts the query in flight and the list is then empty. Made without a Qt parent and deleted
 * through `PoolWorker::ended` -> `deleteLater`, like `WaveformWorker`.
 */
class StationSearchWorker : public PoolWorker
{
    Q_OBJECT

public:
    // `http` must outlive the worker and be safe to call from its thread.
    StationSearchWorker(std::optional<FeedNumber> lat, std::optional<FeedNumber> lon, double max_radius_deg,
                        int limit, HttpClient& http, QObject* parent = nullptr);
    // Stops a worker that is still running and waits for its run to end, so that no pool thread ever
    // runs on a destroyed object.
    ~StationSearchWorker() override;

signals:
    void stations_found(varnholt::StationCandidateList stations);

protected:
    void run() override;

private:
    const std::optional<FeedNumber> _lat;
    const std::optional<FeedNumber> _lon;
    const double _max_radius_deg;
    const int _limit;
    HttpClient& _http;
};

} // namespace varnholt
