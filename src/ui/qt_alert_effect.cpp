#include "ui/qt_alert_effect.h"

#include <QSoundEffect>
#include <QUrl>

namespace varnholt {

QtAlertEffect::QtAlertEffect(const QString& path, double volume) : _effect(std::make_unique<QSoundEffect>())
{
    _effect->setSource(QUrl::fromLocalFile(path));
    _effect->setVolume(static_cast<float>(volume));
}

QtAlertEffect::~QtAlertEffect() = default;

bool QtAlertEffect::play()
{
    _effect->play();
    return true;
}

void QtAlertEffect::stop_and_clear()
{
    _effect->stop();
    _effect->setSource(QUrl());
}

} // namespace varnholt
