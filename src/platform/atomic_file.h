#pragma once

#include <QByteArray>
#include <QString>

namespace varnholt {

// Replaces the file at `path` with `bytes` through a temporary file in the same folder, making the
// folder first. The old file stays untouched unless every byte was written; true when the new one
// is in place.
bool write_file_atomically(const QString& path, const QByteArray& bytes);

} // namespace varnholt
