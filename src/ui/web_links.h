#pragma once

#include <QString>

namespace varnholt {

// Opens an outside link in the desktop's browser. Links come from agency data, so only http and
// https are handed on: a file: or custom-scheme link could start a program or open a local file.
// Returns whether the link was handed to the desktop.
bool open_web_link(const QString& link);

// Whether open_web_link would hand `link` on.
bool is_web_link(const QString& link);

} // namespace varnholt
