#include "platform/remove_folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace varnholt {

namespace fs = std::filesystem;

namespace {

QString path_text(const fs::path& path)
{
    return QFileInfo(path).filePath();
}

void note_failure(std::optional<QString>& failure, const char* what, const fs::path& path,
                  const std::error_code& error)
{
    if (!failure)
        failure = QStringLiteral("cannot %1 '%2': %3")
                      .arg(QLatin1String(what), path_text(path), QString::fromLocal8Bit(error.message()));
}

// A folder of its own, not a link to one. Windows is asked directly because not every standard library
// there tells junctions and directory links from folders.
bool is_real_folder(const fs::path& path)
{
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
#endif
}

void remove_contents(const fs::path& folder, std::optional<QString>& failure)
{
    // The entries are listed first so that nothing is removed while the folder is being read.
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        note_failure(failure, "read", folder, error);

    for (const fs::path& entry : entries) {
        if (is_real_folder(entry))
            remove_contents(entry, failure);
        // A link goes as a link; a folder goes once it is empty.
        if (!fs::remove(entry, error) && error)
            note_failure(failure, "remove", entry, error);
    }
}

} // namespace

std::optional<QString> remove_folder_tree(const QString& path)
{
    std::optional<QString> failure;
    try {
        // Resolved on the text, never through a link: "x/link/.." names x, not the link target's parent.
        const QString clean = QDir::cleanPath(path);
        const fs::path folder = QFileInfo(clean).filesystemFilePath();
        std::error_code error;
        const fs::file_status status = fs::symlink_status(folder, error);
        if (status.type() == fs::file_type::not_found)
            return std::nullopt;
        if (!is_real_folder(folder))
            return QStringLiteral("cannot remove '%1': not a folder of its own (links are not followed)")
                .arg(path_text(folder));
        remove_contents(folder, failure);
        if (!fs::remove(folder, error) && error)
            note_failure(failure, "remove", folder, error);
    } catch (const std::exception& e) {
        if (!failure)
            failure = QString::fromLocal8Bit(e.what());
    }
    return failure;
}

} // namespace varnholt
