#include "ui/magnitude_bands.h"

#include "ui/theme.h"

namespace varnholt {

int magnitude_band(double mag)
{
    return mag >= 7.0 ? 3 : mag >= 6.0 ? 2 : mag >= 5.0 ? 1 : 0;
}

const char* band_colour(int band)
{
    static const char* const COLOURS[] = {nullptr, theme::BAND_M5, theme::BAND_M6, theme::BAND_M7};
    return band >= 0 && band <= 3 ? COLOURS[band] : nullptr;
}

} // namespace varnholt
