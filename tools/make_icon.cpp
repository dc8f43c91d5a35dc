// Draws the application image: a dark disc with a green seismogram trace and a red epicentre ring.
// Only shapes are drawn, so no font or windowing system is needed at build time.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: varnholt_make_icon OUTPUT.png\n");
        return 2;
    }
    const int size = 256;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor("#1e2a3a"), 10));
    p.setBrush(QColor("#0b1019"));
    p.drawEllipse(QRectF(8, 8, size - 16, size - 16));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor("#ff3131"), 8));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), 34, 34);
    p.setPen(QPen(QColor("#ff9800"), 5));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), 62, 62);

    // A seismogram: calm, a burst that grows and decays, calm again.
    QPainterPath trace;
    const double left = 28, right = size - 28, mid = size / 2.0;
    trace.moveTo(left, mid);
    for (double x = left; x <= right; x += 2.0) {
        const double t = (x - left) / (right - left);
        const double envelope = std::exp(-std::pow((t - 0.45) / 0.13, 2.0));
        const double y = mid - 78.0 * envelope * std::sin(t * 95.0);
        trace.lineTo(x, y);
    }
    p.setPen(QPen(QColor("#00ff88"), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace);
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
