#pragma once

#include <QString>

namespace varnholt {

// Absolute path of the running executable, found without a Qt application object; empty when the
// system cannot tell.
QString executable_path();

} // namespace varnholt
