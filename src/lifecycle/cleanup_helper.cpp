#include "lifecycle/cleanup_helper.h"

#include "platform/command_line_arguments.h"
#include "platform/remove_folder_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

namespace varnholt {

namespace {

#if defined(Q_OS_WIN)
constexpr char LOG_LINE_END[] = "\r\n";
#else
constexpr char LOG_LINE_END[] = "\n";
#endif

// Appends "[{local time}] {message}" to the log, opening and closing it for this line alone. Without
// a log path nothing is written; a log that cannot be written is passed over in silence.
void append_log_line(const QString& log_path, const QString& message)
{
    if (log_path.isEmpty())
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QFile file(log_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(QStringLiteral("[%1] %2").arg(stamp, message).toUtf8() + LOG_LINE_END);
}

void run_helper(const QStringList& arguments, const CleanupWaits& waits)
{
    const QString parent_pid = arguments.value(2);
    const QString target_dir = arguments.value(3);
    const QString log_path = arguments.size() > 4 ? arguments.at(4) : QString();
    const auto log = [&log_path](const QString& message) { append_log_line(log_path, message); };
    const auto pause = [&waits](std::chrono::seconds duration) {
        if (waits.sleep)
            waits.sleep(duration);
        else
            std::this_thread::sleep_for(duration);
    };

    if (!_looks_like_onefile_temp(target_dir)) {
        log(QStringLiteral("Refusing to delete - doesn't look like a onefile temp folder: %1")
                .arg(target_dir));
        return;
    }
    log(QStringLiteral("Cleanup helper started (parent pid %1) -> %2").arg(parent_pid, target_dir));
    // The ending instance still holds files in the folder; it is given time to let go of them.
    pause(waits.initial);

    // The folder whose name was judged is the one removed: ".." is resolved on the text, not through a
    // link that happens to lie on the way.
    const QString folder = QDir::cleanPath(target_dir);
    for (int attempt = 1;; ++attempt) {
        std::optional<QString> failure;
        if (QFileInfo(folder).isDir())
            failure = remove_folder_tree(folder);
        if (!failure) {
            log(QStringLiteral("Attempt %1: temp folder removed OK.").arg(attempt));
            return;
        }
        if (attempt > CLEANUP_MAX_RETRIES) {
            log(QStringLiteral("Attempt %1: gave up - %2").arg(QString::number(attempt), *failure));
            return;
        }
        log(QStringLiteral("Attempt %1: still locked (%2); retrying in %3s.")
                .arg(QString::number(attempt), *failure, QString::number(waits.retry.count())));
        pause(waits.retry);
    }
}

} // namespace

bool _looks_like_onefile_temp(const QString& path)
{
    try {
        // cleanPath works on the text alone and, on Windows, turns backslashes into slashes.
        QString clean = QDir::cleanPath(path);
#if defined(Q_OS_WIN)
        if (clean.size() >= 2 && clean.at(1) == QLatin1Char(':') && clean.at(0).isLetter())
            clean.remove(0, 2);
#endif
        const QString last = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
        return last.startsWith(QLatin1String("_MEI"), Qt::CaseSensitive);
    } catch (...) {
        return false;
    }
}

bool _is_cleanup_command_line(const QStringList& arguments)
{
    return arguments.size() >= 4 && arguments.at(1) == QLatin1String(CLEANUP_TEMP_OPTION);
}

int _cleanup_temp_and_exit(const QStringList& arguments, const CleanupWaits& waits)
{
    try {
        run_helper(arguments, waits);
    } catch (...) {
        // The helper's outcome never changes its exit status.
    }
    return 0;
}

std::optional<int> run_cleanup_mode_if_requested(const QStringList& arguments, const CleanupWaits& waits)
{
    if (!_is_cleanup_command_line(arguments))
        return std::nullopt;
    return _cleanup_temp_and_exit(arguments, waits);
}

std::optional<int> run_cleanup_mode_if_requested(int argc, char** argv)
{
    return run_cleanup_mode_if_requested(command_line_arguments(argc, argv));
}

void spawn_temp_cleanup(const QString& cleanup_log_path, const TempCleanupHooks& hooks)
{
    try {
        const SingleFilePackage package = hooks.package();
        if (!package.active || !_looks_like_onefile_temp(package.unpack_dir))
            return;
        const QString executable = hooks.executable();
        if (executable.isEmpty())
            return;
        hooks.start(executable, {QLatin1String(CLEANUP_TEMP_OPTION), QString::number(hooks.process_id()),
                                 package.unpack_dir, cleanup_log_path});
    } catch (...) {
        // Without a helper the unpack folder merely stays behind; shutting down goes on regardless.
    }
}

} // namespace varnholt
