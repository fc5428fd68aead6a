/*
 * Checks NaN and both limits before casting, so the truncating cast only ever sees values within
 * int64's range, -2^63 included.
 */
#include "util/saturating.hpp"

#include <cmath>
#include <limits>

namespace ostrelin {

std::int64_t saturating_int64(double value) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace ostrelin
