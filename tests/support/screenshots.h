#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>

namespace varnholt::test {

// Saves a picture of `widget` as "{name}.png" in the folder named by VARNHOLT_SHOT_DIR, for looking
// at a window by eye; nothing happens when that variable is not set.
inline void save_shot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("VARNHOLT_SHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace varnholt::test
