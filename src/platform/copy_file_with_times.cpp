#include "platform/copy_file_with_times.h"

#include "platform/file_replacement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace varnholt {

namespace {

constexpr qint64 CHUNK_BYTES = 256 * 1024;

// Writes the whole of `from` into `to`, with the system's words for the first failure.
std::optional<QString> copy_content(QFile& from, QFileDevice& to)
{
    QByteArray chunk;
    while (true) {
        chunk = from.read(CHUNK_BYTES);
        if (chunk.isEmpty()) {
            if (from.error() != QFileDevice::NoError)
                return from.errorString();
            break;
        }
        // A short write is retried, so the failure that stopped it is reported in the system's words.
        for (qint64 done = 0; done < chunk.size();) {
            const qint64 written = to.write(chunk.constData() + done, chunk.size() - done);
            if (written <= 0)
                return to.errorString();
            done += written;
        }
    }
    if (!to.flush())
        return to.errorString();
    return std::nullopt;
}

} // namespace

std::optional<QString> copy_file_with_times(const QString& source, const QString& target)
{
    QFile from(source);
    // Opening first gives the system's own words for a missing or unreadable source.
    if (!from.open(QIODevice::ReadOnly))
        return from.errorString();
    const QFileInfo source_info(source);
    const QFileInfo target_info(target);
    if (target_info.exists() && target_info.canonicalFilePath() == source_info.canonicalFilePath())
        return QStringLiteral("'%1' and '%2' are the same file").arg(source, target);
    if (target_info.exists()) {
        if (const std::optional<QString> refused = refusal_to_replace(target))
            return refused;
    }
    // Taken before copying: reading the source for the copy may move its access time.
    const QDateTime modified = source_info.lastModified();
    const QDateTime accessed = source_info.lastRead();
    // The "user" bits say what this process may do, not what the file's mode holds; Qt would
    // write them back as owner bits.
    const QFile::Permissions permissions =
        source_info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    // The copy is made in full in a temporary file beside the target, given its times and
    // permissions, and only then renamed over the target: the target is either the old file or the
    // finished copy. Leaving without commit() removes the temporary file.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        return copy.errorString();
    if (const std::optional<QString> failed = copy_content(from, copy))
        return failed;
    if (!copy.setFileTime(accessed, QFileDevice::FileAccessTime) ||
        !copy.setFileTime(modified, QFileDevice::FileModificationTime) || !copy.setPermissions(permissions) ||
        !copy.commit())
        return copy.errorString();
    return std::nullopt;
}

} // namespace varnholt
