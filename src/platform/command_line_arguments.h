#pragma once

#include <QStringList>

namespace varnholt {

// The process's command line as text, position 0 being the program, read without a Qt application
// object. On Windows the wide command line is used so that paths outside the ANSI code page survive.
QStringList command_line_arguments(int argc, const char* const* argv);

} // namespace varnholt
