#pragma once

#include "storage/app_paths.h"
#include "ui/alert_effect.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace varnholt {

/**
 * The main window's alert sounds: the ding of each magnitude band loaded once at start-up and
 * played by magnitude, falling back to the M5 ding and then to the system beep. Whether sounds
 * are on is asked at every play, so a switch thrown while the test sequence runs silences the
 * rest of it.
 */
class AlertSounds : public QObject
{
    Q_OBJECT

public:
    using EffectFactory = std::function<std::unique_ptr<AlertEffect>(const QString& path, double volume)>;

    // Plays through QSoundEffect and QApplication::beep.
    explicit AlertSounds(std::function<bool()> sound_enabled, QObject* parent = nullptr);
    // Plays through effects made by `make_effect` and the given beep.
    AlertSounds(std::function<bool()> sound_enabled, EffectFactory make_effect, std::function<void()> beep,
                QObject* parent = nullptr);
    ~AlertSounds() override;

    // Finds or synthesizes the sound files and loads one effect per key whose file exists. An
    // unexpected failure prints "[warn] alert sounds: {error}" to standard output and keeps the
    // effects made so far.
    void load(const AppPaths& paths);

    // Plays the ding of the magnitude's band; an absent magnitude counts as M5. Nothing at all
    // while sounds are off. Never fails.
    void play_alert_sound(std::optional<double> mag);

    // The ding of a quake that may be felt at home, falling back as the bands do.
    void play_near_home_sound();

    // The "Test Sound" sequence: M5 now, M6 after 700 ms, M7 after 1600 ms.
    void play_test_patterns();

    // Shutdown: stops every effect, clears its source and forgets it; later plays only beep.
    void stop_all();

    // Keys that have an effect, in key order.
    QStringList loaded_keys() const;

    static QString key_for_magnitude(std::optional<double> mag);
    static double volume_for_key(const QString& key);

private:
    void _play(const QString& key);

    std::function<bool()> _sound_enabled;
    EffectFactory _make_effect;
    std::function<void()> _beep;
    std::map<QString, std::unique_ptr<AlertEffect>> _sounds;
};

// Where the main window's alert sounds go: QSoundEffect and the system beep unless a creator
// (a test) puts something else in their place.
struct SoundOutput
{
    AlertSounds::EffectFactory make_effect;
    std::function<void()> beep;
};

} // namespace varnholt
