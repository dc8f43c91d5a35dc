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

std::optional<QString> per_user_data_home()
{
#if defined(_WIN32) || defined(__APPLE__)
    // The generic location needs no application name, which is not known before the application
    // object exists; with our name appended it is the application's own data location.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::nullopt;
#else
    // The XDG rule, which Qt 6.4 does not apply in full: a relative XDG_DATA_HOME is ignored, and
    // without an absolute HOME there is no per-user folder at all (Qt would give "/" for it).
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return std::nullopt;
        base = QDir(home).filePath(QStringLiteral(".local/share"));
    }
#endif
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(base).filePath(QStringLiteral("varnholt"))));
}

InstallLayout install_layout_for(const QString& app_dir)
{
    const QString resources = QDir::cleanPath(QDir(app_dir).filePath(QLatin1String(INSTALLED_RESOURCES)));
    const bool installed = QFileInfo(resources).isDir();
    const std::optional<QString> installed_resources =
        installed ? std::optional<QString>(QDir::toNativeSeparators(resources)) : std::nullopt;
    if (!installed && usable_data_folder(QDir(app_dir).filePath(QStringLiteral("data"))))
        return {app_dir, std::nullopt};
    if (const std::optional<QString> home = per_user_data_home())
        return {*home, installed_resources};
    // Said once at start, because the files then go where the user may not expect them.
    qWarning("Varnholt: no usable home folder (HOME); the files stay in %s",
             qUtf8Printable(QDir::toNativeSeparators(app_dir)));
    return {app_dir, installed_resources};
}

QString program_path_for(const QString& executable)
{
    const QFileInfo info(executable);
    // An installed copy is started again by its installed name (/usr/bin/varnholt), whatever the
    // running file is called now.
    if (QFileInfo(QDir::cleanPath(QDir(info.absolutePath()).filePath(QLatin1String(INSTALLED_RESOURCES))))
            .isDir())
        return QDir::toNativeSeparators(QDir(info.absolutePath()).filePath(QStringLiteral("varnholt")));
    return executable;
}

} // namespace varnholt
