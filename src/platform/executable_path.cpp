#include "platform/executable_path.h"

#include <QFileInfo>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace varnholt {

namespace {

QString read_executable_path()
{
#if defined(_WIN32)
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size())
            return QFileInfo(QString::fromWCharArray(buf.data(), static_cast<int>(n))).absoluteFilePath();
        buf.resize(buf.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buf(size + 1);
    if (_NSGetExecutablePath(buf.data(), &size) != 0)
        return {};
    return QFileInfo(QString::fromUtf8(buf.data())).canonicalFilePath();
#else
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    return _without_deleted_suffix(QString::fromLocal8Bit(buf.data(), static_cast<qsizetype>(n)));
#endif
}

} // namespace

QString _without_deleted_suffix(const QString& link)
{
    // Linux names a replaced or removed executable "<path> (deleted)", as a package upgrade
    // leaves a running copy; the program lives on under its old name.
    const QString suffix = QStringLiteral(" (deleted)");
    if (link.endsWith(suffix) && !QFileInfo::exists(link))
        return link.chopped(suffix.size());
    return link;
}

QString executable_path()
{
    // Read once, at start, while it still names the file that was started.
    static const QString path = read_executable_path();
    return path;
}

} // namespace varnholt
