#pragma once

#include <QString>
#include <optional>

namespace varnholt {

// Where one copy of the program keeps its files.
struct InstallLayout
{
    // The folder that holds data/ and sounds/.
    QString data_home;
    // The read-only resource folder of an installed copy (share/varnholt), when there is one.
    std::optional<QString> installed_resources;
};

/**
 * The layout of the copy whose executable lies in `app_dir`. A portable copy keeps data/ and
 * sounds/ beside the executable, as long as its data folder exists or can be made and is writable
 * (making it is the test). An installed copy, whose executable lies in a bin folder with
 * share/varnholt beside it, and a copy in a place it cannot write keep them in the per-user data
 * folder instead; nothing is then created beside the executable. Without a usable home folder
 * (no per-user data folder) a warning goes to stderr and the files stay beside the executable.
 */
InstallLayout install_layout_for(const QString& app_dir);

// The per-user data folder of the program: "varnholt" in the user's data location
// ($XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is absolute, on Linux); none
// without a usable home. Needs no application object.
std::optional<QString> per_user_data_home();

// The path that starts this copy again, as a desktop entry names it: for an installed copy the
// installed program in the executable's folder, else `executable` itself.
QString program_path_for(const QString& executable);

} // namespace varnholt
