// The lenient readers, the float text they parse and json_value_to_string.
#include "json/lenient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/value_text.hpp"

namespace ostrelin::json {
namespace {

using nlohmann::json;

// deserialize_opt_string_lenient turns any JSON value into optional text. Null becomes absent and
// a string loses its quotes. Integers keep their digits: -0 reads as 0, and the largest unsigned
// 64-bit value stays exact. Floats keep a trailing .0 and switch to exponent form at 1e-6 and at
// 1e16. Arrays and objects become compact JSON with sorted keys.
TEST(LenientText, NumbersAndValuesBecomeText) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"null", std::nullopt},
        {R"("")", ""},
        {R"("abc")", "abc"},
        {"12", "12"},
        {"-7", "-7"},
        {"-0", "0"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.0", "1.0"},
        {"1.5", "1.5"},
        {"100.0", "100.0"},
        {"0.001", "0.001"},
        {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},
        {"1.5e-7", "1.5e-7"},
        {"1e16", "1e+16"},
        {"123456789012345.6", "123456789012345.6"},
        {"0.0", "0.0"},
        {"true", "true"},
        {"false", "false"},
        {R"({"b":1,"a":[true,null,"x\"y"]})", R"({"a":[true,null,"x\"y"],"b":1})"},
        {"[1, 2.5, {}]", "[1,2.5,{}]"},
    };
    // Every case runs through the parsed-value form and the text form, and the two must agree.
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(deserialize_opt_string_lenient(json::parse(input)), expected);
        const auto from_text = deserialize_opt_string_lenient_text(input);
        ASSERT_TRUE(from_text.has_value()) << from_text.error();
        EXPECT_EQ(*from_text, expected);
    }
}

// The text form reports an error only for text that is not well-formed JSON, naming the line and
// column.
TEST(LenientText, TextFormFailsOnlyOnMalformedText) {
    EXPECT_EQ(deserialize_opt_string_lenient_text("[1,2] 3").error(),
              "trailing characters at line 1 column 7");
    EXPECT_EQ(deserialize_opt_string_lenient_text(R"({"a":})").error(),
              "expected value at line 1 column 6");
    // Nesting: 128 levels read, the 129th is refused.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // 128 nested arrays are within the limit.
    EXPECT_TRUE(deserialize_opt_string_lenient_text(nested(128)).has_value());
    EXPECT_EQ(deserialize_opt_string_lenient_text(nested(129)).error(),
              "recursion limit exceeded at line 1 column 129");
    // A run of '{' fails at column 2 on the missing string key, before any depth check is reached.
    EXPECT_EQ(deserialize_opt_string_lenient_text(std::string(5000, '{')).error(),
              "key must be a string at line 1 column 2");
    // A run of '[' fails on depth instead, at column 129, one past the 128 allowed levels.
    EXPECT_EQ(deserialize_opt_string_lenient_text(std::string(5000, '[')).error(),
              "recursion limit exceeded at line 1 column 129");
}

// Only a JSON number gives a value; a numeric string, a boolean, an array or an object is absent
// rather than an error.
TEST(LenientAmount, OnlyNumbersArePresent) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12", 12.0},           {"-3", -3.0},           {"12.5", 12.5},
        {"1e3", 1000.0},        {"null", std::nullopt}, {R"("12.5")", std::nullopt},
        {"true", std::nullopt}, {"[1]", std::nullopt},  {R"({"a":1})", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(deserialize_opt_amount_lenient(json::parse(input)), expected);
    }
}

// deserialize_opt_f64_lenient takes numbers as they are and parses strings as float text. "NaN"
// and "nan" mean absent. A leading sign, a bare leading or trailing dot, infinity spellings and
// overflow to infinity are accepted. Surrounding spaces, empty text, hex, a lone sign or dot, and
// a cut-off exponent fail with fixed messages. Booleans, arrays and objects fail with a type
// error.
TEST(LenientFloat, StringsParseAndOtherKindsFail) {
    struct Case {
        const char* input;
        std::optional<double> value;
        const char* error;
    };
    const Case cases[] = {
        {"null", std::nullopt, nullptr},
        {"5", 5.0, nullptr},
        {"-2.5", -2.5, nullptr},
        {R"("NaN")", std::nullopt, nullptr},
        {R"("nan")", std::nullopt, nullptr},
        {R"("1e3")", 1000.0, nullptr},
        {R"("-0.25")", -0.25, nullptr},
        {R"("+4")", 4.0, nullptr},
        {R"("5.")", 5.0, nullptr},
        {R"(".5")", 0.5, nullptr},
        {R"("1e400")", std::numeric_limits<double>::infinity(), nullptr},
        {R"("-Infinity")", -std::numeric_limits<double>::infinity(), nullptr},
        {R"("inf")", std::numeric_limits<double>::infinity(), nullptr},
        {R"("")", std::nullopt, "cannot parse float from empty string"},
        {R"(" 1")", std::nullopt, "invalid float literal"},
        {R"("1 ")", std::nullopt, "invalid float literal"},
        {R"("n/a")", std::nullopt, "invalid float literal"},
        {R"("1e")", std::nullopt, "invalid float literal"},
        {R"(".")", std::nullopt, "invalid float literal"},
        {R"("-")", std::nullopt, "invalid float literal"},
        {R"("0x10")", std::nullopt, "invalid float literal"},
        {"true", std::nullopt,
         "invalid type: boolean `true`, expected a float or the string \"NaN\""},
        {"[]", std::nullopt, "invalid type: sequence, expected a float or the string \"NaN\""},
        {"{}", std::nullopt, "invalid type: map, expected a float or the string \"NaN\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto read = deserialize_opt_f64_lenient(json::parse(c.input));
        // A non-null error text selects the failure path; "null" input therefore expects success
        // with an absent value.
        if (c.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.error);
        } else {
            ASSERT_TRUE(read.has_value()) << read.error();
            // An absent expectation matches only an absent result, which covers the strings that
            // mean NaN-as-absent.
            EXPECT_EQ(*read, c.value);
        }
    }
    // Other spellings of NaN are a present NaN.
    for (const char* text : {R"("NAN")", R"("-nan")", R"("nAn")"}) {
        const auto read = deserialize_opt_f64_lenient(json::parse(text));
        // Both the outer result and the inner optional must be set; NaN is then checked with isnan
        // because it never compares equal.
        ASSERT_TRUE(read.has_value() && read->has_value()) << text;
        EXPECT_TRUE(std::isnan(**read)) << text;
    }
}

TEST(JsonValueToString, EachKind) {
    const std::pair<json, std::string> cases[] = {
        {json(nullptr), ""},
        {json("A1"), "A1"},
        {json(12345), "12345"},
        {json(-5), "-5"},
        {json(2.0), "2.0"},
        {json(1e16), "1e+16"},
        {json(true), "true"},
        {json(false), "false"},
        {json::parse("[1,2]"), "[1,2]"},
        {json::parse(R"({"z":"\n","a":{"c":1.5,"b":[]}})"), R"({"a":{"b":[],"c":1.5},"z":"\n"})"},
        {json::parse(R"(["\u0001\t/"])"), R"(["\u0001\t/"])"},
        {json(std::numeric_limits<double>::quiet_NaN()), "null"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(json_value_to_string(value), text) << text;
}

// Builds 200000 nested arrays by moving the value into a fresh outer array on each turn, so the
// writer must not need one stack frame per level.
TEST(JsonValueToString, DeepValueDoesNotExhaustTheStack) {
    json value = json::array();
    for (int i = 0; i < 200000; ++i) {
        json outer = json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    const std::string text = json_value_to_string(value);
    // 200001 brackets each way: the starting empty array plus one per loop turn.
    EXPECT_EQ(text, std::string(200001, '[') + std::string(200001, ']'));
}

}  // namespace
}  // namespace ostrelin::json
