#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>
#include <optional>

namespace varnholt {

// The outcome of one waveform lookup. `image` is a QImage, not a pixmap, because it is made on the
// worker thread; the receiving window turns it into a pixmap.
struct WaveformResult
{
    bool ok = false;
    // One line for the user, shown after "Waveform: ".
    QString message;
    // Null unless `ok`.
    QImage image;
    // The plot obtained; after every channel failed, the last one tried; absent when none was tried.
    std::optional<QString> plot_url;
    // The channel plotted ("IU.SNZO.00.BHZ") and its distance from the epicentre, which the
    // windows show in the unit chosen; absent unless `ok`.
    QString channel;
    std::optional<double> channel_km;
};

} // namespace varnholt

Q_DECLARE_METATYPE(varnholt::WaveformResult)
