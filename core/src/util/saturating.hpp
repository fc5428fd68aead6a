#pragma once
// Floats from outside (quantities from a peer, a config file) cut to 64-bit
// integers without the undefined behaviour of an out-of-range cast.

#include <cstdint>

namespace ostrelin {

// Cut toward zero; at or above 2^63 the largest int64, below -2^63 the
// smallest (-2^63 itself is exact); NaN gives 0.
std::int64_t saturating_int64(double value);

}  // namespace ostrelin
