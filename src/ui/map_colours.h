#pragma once

#include "ui/theme.h"

#include <QColor>

namespace varnholt::map_colours {

// The theme's colours as the maps paint them, made once.
inline QColor from_theme(const char* hex, int alpha = 255)
{
    QColor colour{QLatin1String(hex)};
    colour.setAlpha(alpha);
    return colour;
}

inline const QColor SEA = from_theme(theme::MAP_SEA);
inline const QColor LAND = from_theme(theme::MAP_LAND);
inline const QColor COAST = from_theme(theme::MAP_COAST);
inline const QColor GRATICULE = from_theme(theme::MAP_GRATICULE);
inline const QColor TEXT = from_theme(theme::TEXT);
inline const QColor MUTED = from_theme(theme::MUTED);
inline const QColor ACCENT = from_theme(theme::ACCENT);
inline const QColor HOME = from_theme(theme::MAP_HOME);
inline const QColor EPICENTRE = from_theme(theme::MAP_EPICENTRE);
inline const QColor TSUNAMI = from_theme(theme::MAP_TSUNAMI);
// Outlines that part a marker from whatever lies below it.
inline const QColor MARKER_OUTLINE = from_theme(theme::WINDOW_BACKGROUND);
// Behind the legend, opaque, so that its small text reads over the land as it does on the sea.
inline const QColor LEGEND_BACKGROUND = from_theme(theme::WINDOW_BACKGROUND);

} // namespace varnholt::map_colours
