#pragma once

#include "ui/alert_sounds.h"

#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace varnholt::test {

// Sound output for windows under test: records "play <file>", "stop <file>" and "beep" instead of
// sounding (there is no audio device here, and a real QSoundEffect never finishes without one).
class SoundRecorder
{
public:
    QStringList log;

    SoundOutput output()
    {
        return SoundOutput{
            [this](const QString& path, double) -> std::unique_ptr<AlertEffect> {
                return std::make_unique<Effect>(*this, QFileInfo(path).fileName());
            },
            [this] { log << QStringLiteral("beep"); },
        };
    }

    QStringList plays() const
    {
        return log.filter(QStringLiteral("play "));
    }

private:
    class Effect : public AlertEffect
    {
    public:
        Effect(SoundRecorder& recorder, const QString& name) : _recorder(recorder), _name(name)
        {
        }
        bool play() override
        {
            _recorder.log << QStringLiteral("play ") + _name;
            return true;
        }
        void stop_and_clear() override
        {
            _recorder.log << QStringLiteral("stop ") + _name;
        }

    private:
        SoundRecorder& _recorder;
        QString _name;
    };
};

} // namespace varnholt::test
