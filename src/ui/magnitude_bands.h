#pragma once

namespace varnholt {

// The magnitude bands: 3 for 7 and above, 2 for 6 and above, 1 for 5 and above, 0 below 5.
int magnitude_band(double mag);

// Text colour of a band: "#ff3131", "#ff9800", "#ffeb3b"; nullptr for band 0, which keeps the
// normal text colour.
const char* band_colour(int band);

} // namespace varnholt
