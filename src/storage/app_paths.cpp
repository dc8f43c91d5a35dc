#include "storage/app_paths.h"

#include "platform/single_file_package.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace varnholt {

namespace {

QString join(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

bool is_regular_file(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool ends_with_any(const QString& lowered, const QStringList& endings)
{
    for (const QString& ending : endings) {
        if (lowered.endsWith(ending))
            return true;
    }
    return false;
}

const QStringList SOUND_ENDINGS = {QStringLiteral(".wav"), QStringLiteral(".mp3"), QStringLiteral(".ogg"),
                                   QStringLiteral(".flac")};
const QStringList IMAGE_ENDINGS = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                   QStringLiteral(".gif"), QStringLiteral(".ico"), QStringLiteral(".bmp"),
                                   QStringLiteral(".svg")};

} // namespace

AppPaths AppPaths::for_executable(const QString& executable)
{
    const QString folder = executable.isEmpty() ? QDir::currentPath() : QFileInfo(executable).absolutePath();
    const SingleFilePackage package = single_file_package();
    return AppPaths(folder, package.active ? std::optional<QString>(package.unpack_dir) : std::nullopt);
}

AppPaths::AppPaths(const QString& app_dir, const std::optional<QString>& unpack_dir)
    : _app_dir(QDir::toNativeSeparators(app_dir)), _unpack_dir(unpack_dir),
      QUAKE_LOG_PATH(join(get_app_data_dir(), QStringLiteral("quakes.csv"))),
      CLEANUP_LOG_PATH(join(get_app_data_dir(), QStringLiteral("cleanup.log"))),
      SETTINGS_PATH(join(get_app_data_dir(), QStringLiteral("settings.json"))),
      SOUND_DIR(join(_app_dir, QStringLiteral("sounds")))
{
}

const QString& AppPaths::app_dir() const
{
    return _app_dir;
}

QString AppPaths::get_app_data_dir() const
{
    const QString data = join(_app_dir, QStringLiteral("data"));
    QDir().mkpath(data);
    return data;
}

const std::optional<QString>& AppPaths::package_unpack_dir() const
{
    return _unpack_dir;
}

QString AppPaths::resource_path(const QString& relative_path) const
{
    const QString name = QFileInfo(relative_path).fileName();
    const QString lowered = name.toLower();

    QStringList candidates;
    if (ends_with_any(lowered, SOUND_ENDINGS)) {
        candidates = {join(_app_dir, QStringLiteral("sound/") + name),
                      join(_app_dir, QStringLiteral("sounds/") + name), join(_app_dir, name)};
    } else if (ends_with_any(lowered, IMAGE_ENDINGS)) {
        candidates = {join(_app_dir, QStringLiteral("images/") + name),
                      join(_app_dir, QStringLiteral("img/") + name), join(_app_dir, name)};
    } else {
        candidates = {join(_app_dir, relative_path), join(_app_dir, name)};
    }
    for (const QString& candidate : candidates) {
        if (is_regular_file(candidate))
            return candidate;
    }

    if (_unpack_dir) {
        // The unpack folder holds whatever the package bundled, so every kind is searched everywhere.
        for (const char* sub : {"sound", "sounds", "images", "img"}) {
            const QString candidate = join(*_unpack_dir, QLatin1String(sub) + QLatin1Char('/') + name);
            if (is_regular_file(candidate))
                return candidate;
        }
        for (const QString& candidate : {join(*_unpack_dir, name), join(*_unpack_dir, relative_path)}) {
            if (is_regular_file(candidate))
                return candidate;
        }
    }
    return candidates.first();
}

} // namespace varnholt
