#pragma once

#include <QString>
#include <optional>

namespace varnholt {

// Removes the folder `path` with everything in it. The path is taken as text: separators, "." and ".."
// are resolved on the text (as QDir::cleanPath does), never through a link on the disk. A symbolic link
// (or, on Windows, a junction) inside is removed as a link and never followed, so nothing outside the
// folder is touched; a `path` that is itself such a link is refused. Removal goes on past a failure so
// that as much as possible goes and what is left can be tried again later. Returns nothing when the
// folder is gone (or was never there), otherwise a description of the first thing that could not be
// removed and why.
std::optional<QString> remove_folder_tree(const QString& path);

} // namespace varnholt
