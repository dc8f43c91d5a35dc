#pragma once

#include "catalogue/display_units.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"
#include "stations/waveform_result.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnholt {

// The timeseries query endpoint (scheme, host and path).
extern const QByteArray IRIS_TIMESERIES;

inline constexpr int PLOT_TIMEOUT_MS = 22'000;
// The station search of a lookup.
inline constexpr double WAVEFORM_STATION_RADIUS_DEG = 18.0;
inline constexpr int WAVEFORM_STATION_LIMIT = 20;

// Plot image URL for a window from 60 s before `start_dt` to `duration_sec` after it; absent
// without a start. An empty location code goes as "--".
std::optional<QString> build_waveform_plot_url(const QString& net, const QString& sta, const QString& loc,
                                               const QString& cha, std::optional<UtcMicros> start_dt,
                                               int duration_sec = 600);

// Seconds of ground motion worth plotting for a magnitude (0 stands for an unknown one).
int _plot_duration_sec(double mag);

/**
 * One whole waveform lookup, blocking: ranks the channels near the epicentre and asks for a plot of
 * each in turn until one arrives. `stop` is checked before each channel and aborts the request in
 * flight; a stopped lookup reports like one whose channels all failed. Never throws.
 */
WaveformResult lookup_waveform(HttpClient& http, const QuakeEvent& event, const StopCheck& stop = {});

// The line shown after "Waveform: ": the channel plotted and its distance in whole units, as the
// station table gives it ("IU.SNZO.00.BHZ  ·  188 mi from epicenter"), else the lookup's message.
QString waveform_status_text(const WaveformResult& result, const DisplayUnits& units);

} // namespace varnholt
