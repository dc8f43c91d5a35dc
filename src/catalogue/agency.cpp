#include "catalogue/agency.h"

#include <QDateTime>
#include <cmath>

namespace varnholt {

bool magnitude_passes(double mag, double min_mag)
{
    return std::isfinite(mag) && mag >= min_mag;
}

QString agency_name(Agency agency)
{
    switch (agency) {
    case Agency::Usgs:
        return QStringLiteral("USGS");
    case Agency::Emsc:
        return QStringLiteral("EMSC");
    case Agency::GeoNet:
        break;
    }
    return QStringLiteral("GeoNet");
}

UtcMicros current_utc_micros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

} // namespace varnholt
