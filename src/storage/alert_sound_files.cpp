#include "storage/alert_sound_files.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace varnholt {

namespace {

// Files this small are taken for broken downloads or placeholders, never for a real sound.
constexpr qint64 MIN_SOUND_FILE_BYTES = 100;

void put_u32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put_u16(QByteArray& out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

std::vector<std::int16_t> tone_samples(const QList<double>& freqs, const QList<int>& durations_ms,
                                       int sample_rate, double volume)
{
    std::vector<std::int16_t> samples;
    const auto attack = static_cast<int>(0.01 * sample_rate);
    const auto release = static_cast<int>(0.04 * sample_rate);
    const qsizetype tones = std::min(freqs.size(), durations_ms.size());
    for (qsizetype i = 0; i < tones; ++i) {
        const double f = freqs[i];
        const auto n = static_cast<int>((sample_rate * durations_ms[i]) / 1000.0);
        for (int k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / sample_rate;
            double e = 1.0;
            if (k < attack)
                e = static_cast<double>(k) / std::max(attack, 1);
            else if (k > n - release)
                e = std::max(0.0, static_cast<double>(n - k) / std::max(release, 1));
            double s = (volume * e) * std::sin(((2.0 * std::numbers::pi) * f) * t);
            s = std::clamp(s, -1.0, 1.0);
            samples.push_back(static_cast<std::int16_t>(s * 32767));
        }
        if (i + 1 < tones) {
            const auto gap = static_cast<int>((sample_rate * 80) / 1000.0);
            samples.insert(samples.end(), static_cast<size_t>(gap), 0);
        }
    }
    return samples;
}

bool is_usable_sound(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > MIN_SOUND_FILE_BYTES;
}

} // namespace

DingPattern ding_pattern(const QString& key)
{
    if (key == QLatin1String("m7"))
        return {{523, 659, 784, 1047}, {90, 90, 90, 220}};
    if (key == QLatin1String("m6"))
        return {{660, 880, 1175}, {100, 100, 180}};
    // Short and falling, unlike the rising bands: heard apart from them without looking.
    if (key == QLatin1String("near"))
        return {{1175, 784}, {70, 110}};
    return {{880, 1100}, {120, 160}};
}

bool _write_tone_wav(const QString& path, const QList<double>& freqs, const QList<int>& durations_ms,
                     int sample_rate, double volume)
{
    const std::vector<std::int16_t> samples = tone_samples(freqs, durations_ms, sample_rate, volume);
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);

    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(data_size));
    out.append("RIFF", 4);
    put_u32(out, 36 + data_size);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put_u32(out, 16);
    put_u16(out, 1); // PCM
    put_u16(out, 1); // mono
    put_u32(out, static_cast<std::uint32_t>(sample_rate));
    put_u32(out, static_cast<std::uint32_t>(sample_rate) * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.append("data", 4);
    put_u32(out, data_size);
    for (const std::int16_t sample : samples)
        put_u16(out, static_cast<std::uint16_t>(sample));

    // A file cut short would be taken as a sound on every later start; it is either whole or not
    // written at all.
    return write_file_atomically(path, out);
}

QMap<QString, std::optional<QString>> ensure_alert_sounds(const AppPaths& paths)
{
    QDir().mkpath(paths.SOUND_DIR);
    QMap<QString, std::optional<QString>> chosen;
    for (const QString& key : ALERT_SOUND_KEYS) {
        std::optional<QString> path;
        for (const QString& name : {key + QStringLiteral("-quake.wav"), key + QStringLiteral("_ding.wav")}) {
            const QString found = paths.resource_path(name);
            if (is_usable_sound(found)) {
                path = found;
                break;
            }
        }
        if (!path) {
            const QString generated =
                QDir::toNativeSeparators(QDir(paths.SOUND_DIR).filePath(key + "_ding.wav"));
            const QFileInfo info(generated);
            if (!info.exists() || info.size() < MIN_SOUND_FILE_BYTES) {
                const DingPattern pattern = ding_pattern(key);
                if (_write_tone_wav(generated, pattern.freqs, pattern.durations_ms))
                    path = generated;
            } else {
                path = generated;
            }
        }
        chosen.insert(key, path);
    }
    return chosen;
}

} // namespace varnholt
