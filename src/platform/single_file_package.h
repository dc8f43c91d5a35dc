#pragma once

#include <QString>

namespace varnholt {

// What the single-file packaging runtime says about this run: whether the program was started from a
// package that unpacks itself at every start, and the folder it was unpacked into.
struct SingleFilePackage
{
    bool active = false;
    QString unpack_dir;
};

// Our builds are never shipped as a self-unpacking single file, so this always answers "no" with an
// empty unpack folder; it is the one place to change should that ever be done.
SingleFilePackage single_file_package();

} // namespace varnholt
