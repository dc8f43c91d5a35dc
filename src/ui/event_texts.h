#pragma once

#include "catalogue/quake_event.h"

#include <QString>

namespace varnholt {

// "{lat:.3f}°, {lon:.3f}°", or "-" when either coordinate is absent.
QString epicenter_text(const QuakeEvent& event);

// "{depth_km:.1f} km", or "-" when the depth is absent (a depth of 0 is a depth).
QString depth_text(const QuakeEvent& event);

} // namespace varnholt
