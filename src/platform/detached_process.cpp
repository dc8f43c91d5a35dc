#include "platform/detached_process.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;
#endif

namespace varnholt {

QString quote_windows_argument(const QString& argument)
{
    const auto special = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\v') || c == QLatin1Char('"');
    };
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), special))
        return argument;
    QString quoted(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

#if defined(_WIN32)

bool start_detached_process(const QString& program, const QStringList& arguments)
{
    const QString native_program = QDir::toNativeSeparators(program);
    QString command_line = quote_windows_argument(native_program);
    for (const QString& argument : arguments)
        command_line += QLatin1Char(' ') + quote_windows_argument(argument);

    std::wstring application = native_program.toStdWString();
    std::wstring command = command_line.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // No handle is inherited and no standard handles are passed, so the new process has none.
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

qint64 current_process_id()
{
    return static_cast<qint64>(GetCurrentProcessId());
}

#else

bool start_detached_process(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> texts;
    texts.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    texts.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }

    bool prepared =
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    prepared = prepared && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#elif defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    // Elsewhere only descriptors opened close-on-exec stay behind, as Qt and our own code open them.

    // The new process starts with no blocked signals and default handlers, whatever this one had set.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    prepared = prepared && posix_spawnattr_setflags(&attributes, flags) == 0 &&
               posix_spawnattr_setsigmask(&attributes, &no_signals) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &all_signals) == 0;

    pid_t pid = 0;
    const bool started =
        prepared && posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

qint64 current_process_id()
{
    return static_cast<qint64>(getpid());
}

#endif

} // namespace varnholt
