// The land file reader on arbitrary bytes: whatever it keeps is a set of finite rings on the globe,
// each starting within a turn of the prime meridian, ready to be drawn.
#include "geo/land_outlines.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varnholt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LandOutlines land = LandOutlines::from_topojson(json);
    for (int i = 0; i < land.ring_count(); ++i) {
        const double west = land.ring_west(i), east = land.ring_east(i);
        if (!(west >= -180.0 && west < 180.0 && east >= west && std::isfinite(east)))
            std::abort();
        if (land.ring(i).size() < 3)
            std::abort();
        for (const GeoPoint& p : land.ring(i))
            if (!(p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= west && p.lon <= east))
                std::abort();
    }
    return 0;
}
