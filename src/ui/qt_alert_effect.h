#pragma once

#include "ui/alert_effect.h"

#include <QString>
#include <memory>

class QSoundEffect;

namespace varnholt {

// AlertEffect over a QSoundEffect without Qt parent, loading a local WAV file at a linear volume.
class QtAlertEffect : public AlertEffect
{
public:
    QtAlertEffect(const QString& path, double volume);
    ~QtAlertEffect() override;

    bool play() override;
    void stop_and_clear() override;

private:
    std::unique_ptr<QSoundEffect> _effect;
};

} // namespace varnholt
