#include "platform/copy_file_with_times.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace varnholt {

std::optional<QString> copy_file_with_times(const QString& source, const QString& target)
{
    QFile from(source);
    // Opening first gives the system's own words for a missing or unreadable source.
    if (!from.open(QIODevice::ReadOnly))
        return from.errorString();
    from.close();
    const QFileInfo source_info(source);
    const QFileInfo target_info(target);
    if (target_info.exists() && target_info.canonicalFilePath() == source_info.canonicalFilePath())
        return QStringLiteral("'%1' and '%2' are the same file").arg(source, target);
    // Taken before copying: reading the source for the copy may move its access time.
    const QDateTime modified = source_info.lastModified();
    const QDateTime accessed = source_info.lastRead();
    // The "user" bits say what this process may do, not what the file's mode holds; Qt would
    // write them back as owner bits.
    const QFile::Permissions permissions =
        source_info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);

    if (target_info.exists()) {
        QFile old(target);
        if (!old.remove())
            return old.errorString();
    }
    if (!from.copy(target))
        return from.errorString();

    // A read-only copy could not be opened to set its times: it is writable for that moment only.
    QFile to(target);
    QFile::setPermissions(target, permissions | QFile::WriteOwner);
    const bool timed = to.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
                       to.setFileTime(accessed, QFileDevice::FileAccessTime) &&
                       to.setFileTime(modified, QFileDevice::FileModificationTime);
    const QString why = to.errorString();
    to.close();
    if (!QFile::setPermissions(target, permissions) && timed)
        return QStringLiteral("Could not set the permissions of '%1'").arg(target);
    if (!timed)
        return why;
    return std::nullopt;
}

} // namespace varnholt
