#pragma once

#include <QString>
#include <optional>

namespace varnholt {

// Copies the file `source` to `target` with its content, its last modification and last access
// times and its permission bits; a file already at `target` is replaced. Returns nothing on
// success, otherwise the reason as the system words it. `target` naming the source itself is
// refused, so the copy can never destroy what it copies.
std::optional<QString> copy_file_with_times(const QString& source, const QString& target);

} // namespace varnholt
