#pragma once

#include "storage/app_paths.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnholt {

// One ding pattern: tones with their lengths.
struct DingPattern
{
    QList<double> freqs;
    QList<int> durations_ms;
};

// Sound keys, one per magnitude band and one for a quake that may be felt at home, in the order
// they are resolved.
inline const QStringList ALERT_SOUND_KEYS = {QStringLiteral("m5"), QStringLiteral("m6"), QStringLiteral("m7"),
                                             QStringLiteral("near")};

// The pattern synthesized for a key of ALERT_SOUND_KEYS.
DingPattern ding_pattern(const QString& key);

/**
 * Synthesizes tones into a 16-bit mono PCM WAV file at `path`, each tone with a 10 ms rise and a
 * 40 ms fall and 80 ms of silence between tones; creates the file's folder when missing. The
 * arithmetic is fixed so that the same pattern always gives the same bytes. False when the folder
 * or the file cannot be made.
 */
bool _write_tone_wav(const QString& path, const QList<double>& freqs, const QList<int>& durations_ms,
                     int sample_rate = 22050, double volume = 0.45);

/**
 * The sound file for each key: a custom "{key}-quake.wav", else a "{key}_ding.wav", found by
 * resource lookup when larger than 100 bytes; else the ding in SOUND_DIR, synthesized when it is
 * missing or smaller than 100 bytes. A key whose file cannot be found or made maps to nothing.
 * Creates SOUND_DIR when it can.
 */
QMap<QString, std::optional<QString>> ensure_alert_sounds(const AppPaths& paths);

} // namespace varnholt
