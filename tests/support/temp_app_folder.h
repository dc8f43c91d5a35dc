#pragma once

#include "storage/app_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace varnholt::test {

// An application folder of its own for one test, with the paths the program derives from it;
// removed with everything in it afterwards. Tests never touch the real data folder.
struct TempAppFolder
{
    QTemporaryDir dir;
    AppPaths paths{dir.path()};

    // `relative` below the folder, with "/" separators.
    QString path(const QString& relative) const
    {
        return dir.path() + QLatin1Char('/') + relative;
    }
};

// A path as the program writes it, with the platform's separators.
inline QString native_path(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Writes a whole file, creating its folder; false on any failure.
inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A whole file; empty when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the shipped land outlines where the program finds them beside its executable, so that the
// maps of windows built on `folder` draw land.
inline bool install_land_map(const TempAppFolder& folder)
{
    const QString target = folder.path(QStringLiteral("maps/land-110m.json"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(QStringLiteral(VARNHOLT_LAND_MAP), target);
}

} // namespace varnholt::test
