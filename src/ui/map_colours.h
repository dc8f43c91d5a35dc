#pragma once

#include <QColor>

namespace varnholt::map_colours {

// Tones of the dark palette for the maps: the sea is the window background, the land a step
// lighter, the graticule barely visible on the sea.
inline const QColor SEA{0x0b, 0x10, 0x19};
inline const QColor LAND{0x1e, 0x2a, 0x3a};
inline const QColor COAST{0x2a, 0x3a, 0x50};
inline const QColor GRATICULE{0x15, 0x1d, 0x2a};
inline const QColor TEXT{0xc8, 0xd4, 0xe8};
inline const QColor MUTED{0x6b, 0x7a, 0x8f};
inline const QColor ACCENT{0x00, 0xff, 0x88};
inline const QColor HOME{0x00, 0xe5, 0xff};
inline const QColor EPICENTRE{0xff, 0x31, 0x31};
inline const QColor MARKER_OUTLINE{0x0b, 0x10, 0x19};
inline const QColor LEGEND_BACKGROUND{0x0b, 0x10, 0x19, 0xd0};

} // namespace varnholt::map_colours
