/*
 * Pins the two float formatters. Both write the shortest text that reads back as the same double
 * and keep ".0" on whole values. They differ in where they switch to an exponent and how they
 * write it. The last test reads both forms back with std::stod.
 */
#include "util/number_text.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

struct Case {
    double value;
    const char* text;
};

TEST(DebugFloatText, FormsOfEveryRange) {
    // Plain decimals run from 1e-4 up to just below 1e16; outside that range the exponent has no
    // plus sign, as in 2.5e-5 and 1.5e16.
    const Case cases[] = {
        {1.0, "1.0"},
        {250.0, "250.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {-12.25, "-12.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {2.5e-5, "2.5e-5"},
        {1e-5, "1e-5"},
        {-3e-7, "-3e-7"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789e20, "1.23456789e28"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_float_text(c.value), c.text) << c.text;
    }
}

TEST(JsonFloatText, FormsOfEveryRange) {
    // Here decimals reach down to 1e-5 ("0.00001") and exponents start at 1e-6; large exponents
    // carry a plus sign, as in "1e+16".
    const Case cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {12.0, "12.0"},
        {100.0, "100.0"},
        {0.001, "0.001"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-42.5, "-42.5"},
        {1e-5, "0.00001"},
        {0.000012, "0.000012"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-2.5e20, "-2.5e+20"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_float_text(c.value), c.text) << c.text;
    }
}

// The cases include a subnormal-edge value and a large one, so the check covers the ends of the
// range as well as inexact fractions.
TEST(NumberText, BothFormsReadBackAsTheSameValue) {
    for (double value : {0.1, 1.0 / 3.0, 123.456, 1e-300, 6.02214076e23, 2.2250738585072014e-308}) {
        EXPECT_EQ(std::stod(debug_float_text(value)), value);
        EXPECT_EQ(std::stod(json_float_text(value)), value);
    }
}

}  // namespace
}  // namespace ostrelin
