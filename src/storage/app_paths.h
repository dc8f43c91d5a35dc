#pragma once

#include <QString>
#include <optional>

namespace varnholt {

/**
 * Where the program keeps its files: the application folder beside the executable, its data
 * folder and the paths in them. Computed once at start-up, before the application object exists,
 * and handed to whoever reads or writes a file of ours; tests build one on a temporary folder.
 * Paths use the platform's separators.
 */
class AppPaths
{
public:
    // The folders of the executable at `executable`; an empty path (the system could not tell)
    // falls back to the current working directory. The package unpack folder is the one
    // `single_file_package()` names. Creates the data folder when it can.
    static AppPaths for_executable(const QString& executable);

    // The folders of an application folder given directly. `unpack_dir` is the package unpack
    // folder that resource lookup searches last, when there is one. Creates the data folder
    // when it can; a failure is not reported and the paths point into it all the same.
    explicit AppPaths(const QString& app_dir, const std::optional<QString>& unpack_dir = std::nullopt);

    const QString& app_dir() const;
    // The data folder, after trying to create it with any missing parents.
    QString get_app_data_dir() const;
    const std::optional<QString>& package_unpack_dir() const;

    // Path of an image, sound or other file by name, searched on disk afresh on every call; the
    // first candidate, which does not exist, when nothing is found. Never creates anything.
    QString resource_path(const QString& relative_path) const;

private:
    QString _app_dir;
    std::optional<QString> _unpack_dir;

public:
    const QString QUAKE_LOG_PATH;
    const QString CLEANUP_LOG_PATH;
    const QString SETTINGS_PATH;
    const QString SOUND_DIR;
};

} // namespace varnholt
