#pragma once

#include "catalogue/quake_event.h"

#include <QString>

namespace varnholt {

// Two blanks, a middle dot, two blanks: how the windows join the parts of a line.
inline const QString SEPARATOR = QStringLiteral("  \u00b7  ");

// "{lat:.3f}°, {lon:.3f}°", or "-" when either coordinate is absent.
QString epicenter_text(const QuakeEvent& event);

// "{depth_km:.1f} km", or "-" when the depth is absent (a depth of 0 is a depth).
QString depth_text(const QuakeEvent& event);

// "M6.2+": a magnitude threshold as the labels and the map's caption name it.
QString mag_label(double min_mag);

} // namespace varnholt
