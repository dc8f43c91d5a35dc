#include "stations/station_search_worker.h"

#include "stations/station_finder.h"

namespace varnholt {

StationSearchWorker::StationSearchWorker(std::optional<FeedNumber> lat, std::optional<FeedNumber> lon,
                                         double max_radius_deg, int limit, HttpClient& http, QObject* parent)
    : PoolWorker(parent), _lat(lat), _lon(lon), _max_radius_deg(max_radius_deg), _limit(limit), _http(http)
{
    // The list reaches its owner through a queued connection.
    qRegisterMetaType<StationCandidateList>();
}

StationSearchWorker::~StationSearchWorker()
{
    requestInterruption();
    wait();
}

void StationSearchWorker::run()
{
    StationCandidateList stations;
    try {
        stations = find_nearby_stations(_http, _lat, _lon, _max_radius_deg, _limit,
                                        [this] { return isInterruptionRequested(); });
    } catch (...) {
        // The search reports failures as an empty list; anything else means the same to a window.
    }
    emit stations_found(stations);
}

} // namespace varnholt
