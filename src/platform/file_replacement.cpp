#include "platform/file_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnholt {

std::optional<QString> refusal_to_replace(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt; // nothing there, or a dangling link: nothing to protect
    if (S_ISDIR(st.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (::access(native.constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QString::fromLocal8Bit(std::strerror(EACCES));
#else
    const QFileInfo info(path);
    if (info.isDir())
        return QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message());
    if (info.isFile() && !info.isWritable())
        return QString::fromStdString(std::make_error_code(std::errc::permission_denied).message());
#endif
    return std::nullopt;
}

std::optional<QString> replace_file_checked(const QString& target, const QByteArray& bytes,
                                            const QString& source)
{
    const QFileInfo target_info(target);
    if (!source.isEmpty() && target_info.exists() &&
        target_info.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return QStringLiteral("'%1' and '%2' are the same file").arg(source, target);
    if (const std::optional<QString> refused = refusal_to_replace(target))
        return refused;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // commit() overlooks a failure of the flush it makes itself, and would then rename a short
    // file over the target; flushing first reports it.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return file.errorString();
        done += written;
    }
    if (!file.flush() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace varnholt
