#include "ui/alert_sounds.h"

#include "storage/alert_sound_files.h"
#include "ui/qt_alert_effect.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <utility>

namespace varnholt {

AlertSounds::AlertSounds(std::function<bool()> sound_enabled, QObject* parent)
    : AlertSounds(
          std::move(sound_enabled),
          [](const QString& path, double volume) { return std::make_unique<QtAlertEffect>(path, volume); },
          [] { QApplication::beep(); }, parent)
{
}

AlertSounds::AlertSounds(std::function<bool()> sound_enabled, EffectFactory make_effect,
                         std::function<void()> beep, QObject* parent)
    : QObject(parent), _sound_enabled(std::move(sound_enabled)), _make_effect(std::move(make_effect)),
      _beep(std::move(beep))
{
}

AlertSounds::~AlertSounds() = default;

void AlertSounds::load(const AppPaths& paths)
{
    _sounds.clear();
    try {
        const QMap<QString, std::optional<QString>> files = ensure_alert_sounds(paths);
        for (const QString& key : ALERT_SOUND_KEYS) {
            const std::optional<QString> path = files.value(key);
            if (!path || !QFileInfo(*path).isFile())
                continue;
            if (std::unique_ptr<AlertEffect> effect = _make_effect(*path, volume_for_key(key)))
                _sounds[key] = std::move(effect);
        }
    } catch (const std::exception& error) {
        std::printf("[warn] alert sounds: %s\n", error.what());
        std::fflush(stdout);
    }
}

void AlertSounds::play_alert_sound(std::optional<double> mag)
{
    _play(key_for_magnitude(mag));
}

void AlertSounds::play_near_home_sound()
{
    _play(QStringLiteral("near"));
}

void AlertSounds::_play(const QString& key)
{
    if (!_sound_enabled())
        return;
    auto found = _sounds.find(key);
    if (found == _sounds.end())
        found = _sounds.find(QStringLiteral("m5"));
    if (found != _sounds.end() && found->second->play())
        return;
    _beep();
}

void AlertSounds::play_test_patterns()
{
    play_alert_sound(5.0);
    QTimer::singleShot(700, this, [this] { play_alert_sound(6.2); });
    QTimer::singleShot(1600, this, [this] { play_alert_sound(7.1); });
}

void AlertSounds::stop_all()
{
    for (auto& [key, effect] : _sounds)
        effect->stop_and_clear();
    _sounds.clear();
}

QStringList AlertSounds::loaded_keys() const
{
    QStringList keys;
    for (const auto& [key, effect] : _sounds)
        keys.append(key);
    return keys;
}

QString AlertSounds::key_for_magnitude(std::optional<double> mag)
{
    if (mag && *mag >= 7.0)
        return QStringLiteral("m7");
    if (mag && *mag >= 6.0)
        return QStringLiteral("m6");
    return QStringLiteral("m5");
}

double AlertSounds::volume_for_key(const QString& key)
{
    return key == QLatin1String("m7") ? 0.85 : 0.75;
}

} // namespace varnholt
