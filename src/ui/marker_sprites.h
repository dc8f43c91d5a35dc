#pragma once

#include <QColor>
#include <QPixmap>
#include <map>
#include <tuple>

namespace varnholt {

// The colour a magnitude band's markers are filled with; below the bands, the maps' text colour.
QColor band_qcolour(int band);

/**
 * The band-coloured circles of the maps and the chart, each drawn once and then copied: a thousand
 * antialiased ellipses cost several times more than a thousand small pixmap copies.
 */
class MarkerSprites
{
public:
    // The circle of a magnitude band and radius (in pixels) for a device pixel ratio; odd-sided, so
    // that its centre is a pixel's middle.
    const QPixmap& get(int band, double radius, qreal ratio);

private:
    // Keyed by band, radius in half pixels and device pixel ratio in hundredths.
    std::map<std::tuple<int, int, int>, QPixmap> _sprites;
};

} // namespace varnholt
