#include "storage/install_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnholt {

namespace {

// Where the install rules put the images, relative to the executable's folder.
const char* const INSTALLED_RESOURCES = VARNHOLT_INSTALLED_RESOURCES;

bool usable_data_folder(const QString& data)
{
    QDir().mkpath(data);
    const QFileInfo info(data);
    return info.isDir() && info.isWritable();
}

} // namespace

QString per_user_data_home()
{
    // The generic location needs no application name, which is not known before the application
    // object exists; with our name appended it is the application's own data location.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral("varnholt")));
}

InstallLayout install_layout_for(const QString& app_dir)
{
    const QString resources = QDir::cleanPath(QDir(app_dir).filePath(QLatin1String(INSTALLED_RESOURCES)));
    if (QFileInfo(resources).isDir())
        return {per_user_data_home(), QDir::toNativeSeparators(resources)};
    if (usable_data_folder(QDir(app_dir).filePath(QStringLiteral("data"))))
        return {app_dir, std::nullopt};
    return {per_user_data_home(), std::nullopt};
}

} // namespace varnholt
