#pragma once

#include <QByteArrayView>

namespace varnholt {

// Length of the longest prefix of `bytes` that is well-formed UTF-8 and ends on a character
// boundary: overlong forms, surrogates, values above U+10FFFF and cut-off sequences end it.
qsizetype utf8_valid_prefix(QByteArrayView bytes);

} // namespace varnholt
