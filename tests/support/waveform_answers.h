#pragma once

#include "fake_http_client.h"
#include "stations/station_finder.h"
#include "stations/waveform_lookup.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace varnholt::test {

// A seismogram-like plot of 900 by 280 pixels, as the timeseries service draws one.
inline QImage seismogram_image()
{
    QImage image(900, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    QPainterPath trace(QPointF(40, 140));
    for (int x = 40; x < 880; ++x) {
        const double t = (x - 40) / 840.0;
        // Quiet noise, then the arrival at a fifth of the window and its slow decay.
        const double noise = 2.0 * qSin(x * 1.7) * qCos(x * 0.31);
        const double shaking = t < 0.2 ? 0.0 : 110.0 * qExp(-(t - 0.2) * 5.0) * qSin((t - 0.2) * 260.0);
        trace.lineTo(x, 140 - noise - shaking);
    }
    painter.drawPath(trace);
    painter.drawText(QRectF(0, 4, 900, 20), Qt::AlignCenter, QStringLiteral("IU.S1.--.BHZ"));
    return image;
}

// The plot as PNG bytes, padded after its end so that it is never taken for a too-small answer.
inline QByteArray seismogram_png()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    seismogram_image().save(&buffer, "PNG");
    if (bytes.size() < 3000)
        bytes.append(3000 - bytes.size(), '\0');
    return bytes;
}

// Every station query answers with one channel, IU.S1.--.BHZ at 1.0 N 0.0 E, whose plot arrives:
// an event at (0, 0) gets the plot and the message "IU.S1.--.BHZ  ·  111 km from epicenter".
inline void serve_one_station_plot(FakeHttpClient& http)
{
    http.set_prefix_answer(IRIS_STATION,
                           FakeHttpClient::ok("#Network|Station|Location|Channel|Latitude|Longitude\n"
                                              "IU|S1||BHZ|1.0|0.0|0|0|0|-90|STS-1|1|1|M/S|20\n",
                                              "text/plain"));
    http.set_prefix_answer(IRIS_TIMESERIES + "?net=IU&sta=S1&",
                           FakeHttpClient::ok(seismogram_png(), "image/png"));
}

} // namespace varnholt::test
