#pragma once
// The number texts of this system. fmt's `{}` for a double is none of them.

#include <string>

namespace ostrelin {

// Debug form of a float: shortest round-trip digits, "1.0" for whole numbers,
// exponent form ("1e16", "2.5e-5") when |x| >= 1e16 or 0 < |x| < 1e-4,
// "NaN", "inf", "-inf".
std::string debug_float_text(double value);

// JSON writer's text of a finite float: fixed notation with at least one
// fraction digit for 1e-5 <= |x| < 1e16 ("2.0", "0.001"), else mantissa,
// 'e' and a signed exponent ("1e+16", "1.5e-7"); zero is "0.0" or "-0.0".
// NaN and infinities are the caller's business (they write null).
std::string json_float_text(double value);

}  // namespace ostrelin
