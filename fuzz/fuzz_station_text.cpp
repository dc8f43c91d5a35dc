// The station answer reader and the ranking that follows it, on arbitrary bytes.
#include "stations/station_finder.h"

#include <cstddef>
#include <cstdint>

using namespace varnholt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ScoredStationMap map = _parse_station_text(text, 35.0, 139.0);
    map.merge(_parse_station_text(text, -89.5, -179.5));
    (void)_rank_stations(map, 20);
    return 0;
}
