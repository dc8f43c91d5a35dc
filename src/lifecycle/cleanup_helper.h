#pragma once

#include "platform/detached_process.h"
#include "platform/executable_path.h"
#include "platform/single_file_package.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace varnholt {

// A self-unpacking single-file build leaves its unpack folder behind when it ends; a detached copy of
// the program started in the helper mode below removes it once the ending instance has let go of it.

// Seconds before the first removal attempt, and between two attempts.
inline constexpr int CLEANUP_INITIAL_WAIT = 20;
inline constexpr int CLEANUP_RETRY_WAIT = 5;
// An attempt whose number is greater than this gives up when it fails: five attempts at most.
inline constexpr int CLEANUP_MAX_RETRIES = 4;

// The helper mode's option; recognised only right after the program path.
inline constexpr char CLEANUP_TEMP_OPTION[] = "--cleanup-temp";

// The helper mode's pauses. The program always runs with the defaults; tests replace `sleep` so that
// the attempts follow one another at once and the pauses asked for can be checked.
struct CleanupWaits
{
    std::chrono::seconds initial{CLEANUP_INITIAL_WAIT};
    std::chrono::seconds retry{CLEANUP_RETRY_WAIT};
    // Spends one pause; when empty, the calling thread sleeps.
    std::function<void(std::chrono::seconds)> sleep;
};

// What `spawn_temp_cleanup` asks of the system. The program always uses the defaults; tests replace
// them, since no build of ours runs from a single-file package.
struct TempCleanupHooks
{
    std::function<SingleFilePackage()> package = single_file_package;
    std::function<QString()> executable = executable_path;
    std::function<qint64()> process_id = current_process_id;
    // Starts a program with the arguments after its path; returns whether it started.
    std::function<bool(const QString&, const QStringList&)> start = start_detached_process;
};

// Whether the last component of `path` begins with "_MEI" (in that case), judged on the text alone
// after normalising it: redundant and trailing separators and "." go, ".." removes the component
// before it, and on Windows both slashes separate. The disk is never looked at.
bool _looks_like_onefile_temp(const QString& path);

// Whether a command line (position 0 being the program) asks for the helper mode: at least four
// arguments in all, and exactly "--cleanup-temp" at position 1.
bool _is_cleanup_command_line(const QStringList& arguments);

// The helper mode, given the whole command line: program, "--cleanup-temp", the parent's process id
// (only logged), the folder to delete and, optionally, the log file. Refuses a folder whose name fails
// `_looks_like_onefile_temp`; otherwise waits, then tries up to five times to remove the folder, logging
// each step. Returns the process's exit status, which is 0 whatever happened.
int _cleanup_temp_and_exit(const QStringList& arguments, const CleanupWaits& waits = {});

// The start-up test: runs the helper mode and returns its exit status when the command line asks for
// it, and returns nothing otherwise so that the program starts normally. Needs no Qt application object
// and creates nothing but what the helper mode itself does.
std::optional<int> run_cleanup_mode_if_requested(const QStringList& arguments,
                                                 const CleanupWaits& waits = {});
std::optional<int> run_cleanup_mode_if_requested(int argc, char** argv);

// Starts the helper mode as a detached copy of this program when it runs from a single-file package
// whose unpack folder passes `_looks_like_onefile_temp`, passing `cleanup_log_path` for its log. Returns
// at once; a failure to start is ignored.
void spawn_temp_cleanup(const QString& cleanup_log_path, const TempCleanupHooks& hooks = {});

} // namespace varnholt
