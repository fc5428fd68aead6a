/*
 * Checks saturating_int64, which turns a double into an int64 by cutting the fraction toward zero
 * and clamping out-of-range values and the infinities to the nearest end; NaN gives 0.
 */
#include "util/saturating.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

TEST(SaturatingInt64, CutsTowardZeroAndHoldsAtTheEndsOfTheRange) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // 2^63 is one past the int64 maximum, so it clamps; the largest double below it is 2^63 -
    // 1024, which fits and converts exactly to 9223372036854774784, while -2^63 is the minimum
    // itself.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::int64_t whole;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.999, 0},
        {-0.999, 0},
        {2.5, 2},
        {-3.5, -3},
        {std::nextafter(kTwoTo63, 0.0), 9223372036854774784},
        {kTwoTo63, kMax},
        {1e300, kMax},
        {kInf, kMax},
        {-std::nextafter(kTwoTo63, 0.0), -9223372036854774784},
        {-kTwoTo63, kMin},
        {std::nextafter(-kTwoTo63, -kInf), kMin},
        {-1e300, kMin},
        {-kInf, kMin},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(saturating_int64(c.value), c.whole) << c.value;
}

}  // namespace
}  // namespace ostrelin
