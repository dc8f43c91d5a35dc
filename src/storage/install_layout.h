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
 * folder instead; nothing is then created beside the executable.
 */
InstallLayout install_layout_for(const QString& app_dir);

// The per-user data folder of the program: "varnholt" in the user's data location
// ($XDG_DATA_HOME, else ~/.local/share, on Linux). Needs no application object.
QString per_user_data_home();

} // namespace varnholt
