#pragma once

#include <QString>

namespace varnholt {

// Absolute path of the running executable, found without a Qt application object on the first
// call (main's, at start) and kept; empty when the system cannot tell.
QString executable_path();

// The executable's path from the system's link, without the " (deleted)" that Linux adds once the
// file was replaced (a path that really ends so is kept).
QString _without_deleted_suffix(const QString& link);

} // namespace varnholt
