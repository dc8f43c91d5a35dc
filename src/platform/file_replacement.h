#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnholt {

// Why an existing file at `path` may not be replaced, in the system's words ("Permission denied",
// "Is a directory"); nothing when it may, or when nothing is there. A file without any write
// permission bit is refused even where the system would let this process write it (as the
// superuser does): the mode is the user's protection of that file.
std::optional<QString> refusal_to_replace(const QString& path);

// Replaces the file at `target` with `bytes` through a temporary file beside it that is renamed over
// it once every byte is written, so a failure leaves the target as it was and no temporary file.
// A target that `refusal_to_replace` refuses, or that is the file `source` the bytes were made
// from, is left alone. Returns nothing on success, otherwise the reason in the system's words.
std::optional<QString> replace_file_checked(const QString& target, const QByteArray& bytes,
                                            const QString& source = QString());

} // namespace varnholt
