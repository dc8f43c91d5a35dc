#include "ui/marker_sprites.h"

#include "ui/magnitude_bands.h"
#include "ui/map_colours.h"

#include <QPainter>
#include <cmath>

namespace varnholt {

QColor band_qcolour(int band)
{
    const char* colour = band_colour(band);
    return colour ? QColor(QLatin1String(colour)) : map_colours::TEXT;
}

const QPixmap& MarkerSprites::get(int band, double radius, qreal ratio)
{
    const int half_pixels = int(std::lround(radius * 2.0));
    const auto key = std::make_tuple(band, half_pixels, int(std::lround(ratio * 100.0)));
    auto found = _sprites.find(key);
    if (found != _sprites.end())
        return found->second;
    const double r = half_pixels / 2.0;
    const int side = int(std::ceil(2.0 * r + 2.0)) | 1;
    QPixmap sprite(QSize(side, side) * ratio);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(map_colours::MARKER_OUTLINE, 1.0));
    painter.setBrush(band_qcolour(band));
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
    painter.end();
    return _sprites.emplace(key, std::move(sprite)).first->second;
}

} // namespace varnholt
