#pragma once

#include <QString>

namespace varnholt {

// Shortest decimal text that reads back to the same double, with at least one decimal: fixed
// notation for decimal exponents -4 to 15 ("30.0", "0.0001"), exponent form outside ("1e-05",
// "1e+16"); "nan", "inf" and "-inf" for the non-finite values.
QString number_text(double value);

// printf("%.{decimals}f") in the C locale: the binary value rounded (10.5 -> "10", 11.5 -> "12").
QString fixed_text(double value, int decimals);

} // namespace varnholt
