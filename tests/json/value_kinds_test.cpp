// Each value kind, from a dynamic value and from text: what it accepts and
// the exact text of what it rejects.
#include "json/value_kinds.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostrelin::json {
namespace {

// Parses with nlohmann and hands the kind a non-const value, which lets a kind such as AnyJson
// move out of it.
template <class K>
ReadResult<typename K::type> from_value(std::string_view text) {
    auto value = nlohmann::json::parse(text);
    return K::from_value(value);
}

// Reads one value with a TextReader, then requires end() to find only whitespace after it; either
// failure is turned into its message, which carries the position.
template <class K>
ReadResult<typename K::type> from_text(std::string_view text) {
    TextReader reader(text);
    auto read = K::from_text(reader);
    if (!read) return std::unexpected(read.error().text());
    // Without this check, "5 6" would read as 5.
    if (auto end = reader.end(); !end) return std::unexpected(end.error().text());
    return std::move(*read);
}

// One expectation: value is set for a success, otherwise error holds the expected text.
template <class T>
struct Case {
    const char* input;
    std::optional<T> value;  // expected value, or
    const char* error;       // expected error text (from a value)
};

// Runs each case through from_value; a success needs an equal value, and a failure needs the exact
// message.
template <class K, class T>
void expect_from_value(const std::vector<Case<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto read = from_value<K>(c.input);
        if (c.value) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *c.value);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

// Int64 takes only JSON integers in range. An integral float such as 5.0 or 1e3 is a type error
// shown in float form (1e3 as `1000.0`), while a too-large unsigned integer is a value error
// instead.
TEST(ValueKinds, Int64FromValue) {
    expect_from_value<Int64, std::int64_t>({
        {"5", 5, nullptr},
        {"-5", -5, nullptr},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), nullptr},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), nullptr},
        {"9223372036854775808", {}, "invalid value: integer `9223372036854775808`, expected i64"},
        {"5.0", {}, "invalid type: floating point `5.0`, expected i64"},
        {"1e3", {}, "invalid type: floating point `1000.0`, expected i64"},
        {"1e20", {}, "invalid type: floating point `1e20`, expected i64"},
        {"null", {}, "invalid type: null, expected i64"},
        {"\"5\"", {}, "invalid type: string \"5\", expected i64"},
        {"true", {}, "invalid type: boolean `true`, expected i64"},
        {"[1]", {}, "invalid type: sequence, expected i64"},
        {"{}", {}, "invalid type: map, expected i64"},
    });
}

// The i32 range is checked at both ends, with the rejected integer shown in the message.
TEST(ValueKinds, Int32FromValue) {
    expect_from_value<Int32, std::int32_t>({
        {"2", 2, nullptr},
        {"2147483647", 2147483647, nullptr},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), nullptr},
        {"3000000000", {}, "invalid value: integer `3000000000`, expected i32"},
        {"-2147483649", {}, "invalid value: integer `-2147483649`, expected i32"},
        {"2.0", {}, "invalid type: floating point `2.0`, expected i32"},
        {"\"2\"", {}, "invalid type: string \"2\", expected i32"},
    });
}

// Float accepts integers, converting even the largest unsigned 64-bit value, but it refuses
// numeric strings, unlike the lenient reader.
TEST(ValueKinds, FloatFromValue) {
    expect_from_value<Float, double>({
        {"100", 100.0, nullptr},
        {"-3", -3.0, nullptr},
        {"2.5", 2.5, nullptr},
        {"18446744073709551615", 18446744073709551615.0, nullptr},
        {"\"2.5\"", {}, "invalid type: string \"2.5\", expected f64"},
        {"null", {}, "invalid type: null, expected f64"},
        {"false", {}, "invalid type: boolean `false`, expected f64"},
    });
}

// Text and Bool convert nothing: numbers, null, 1 and "true" are all type errors.
TEST(ValueKinds, TextAndBoolFromValue) {
    expect_from_value<Text, std::string>({
        {"\"x\"", "x", nullptr},
        {"\"\"", "", nullptr},
        {"5", {}, "invalid type: integer `5`, expected a string"},
        {"-0.5", {}, "invalid type: floating point `-0.5`, expected a string"},
        {"null", {}, "invalid type: null, expected a string"},
    });
    expect_from_value<Bool, bool>({
        {"true", true, nullptr},
        {"false", false, nullptr},
        {"1", {}, "invalid type: integer `1`, expected a boolean"},
        {"\"true\"", {}, "invalid type: string \"true\", expected a boolean"},
    });
}

TEST(ValueKinds, FoundStringIsQuotedWithEscapes) {
    const auto read = from_value<Int64>(R"("a\"b\\c\nd\u0001")");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\", expected i64");
}

// Opt turns null into absent and otherwise reads the inner kind. List and MapOf refuse null, and a
// bad element reports the element's kind.
TEST(ValueKinds, OptionalListAndMapFromValue) {
    using OptText = std::optional<std::string>;
    expect_from_value<Opt<Text>, OptText>({
        {"null", OptText(), nullptr},
        {"\"a\"", OptText("a"), nullptr},
        {"1", {}, "invalid type: integer `1`, expected a string"},
    });
    using Texts = std::vector<std::string>;
    expect_from_value<List<Text>, Texts>({
        {"[]", Texts{}, nullptr},
        {R"(["a","b"])", Texts{"a", "b"}, nullptr},
        {"null", {}, "invalid type: null, expected a sequence"},
        {R"({"a":"b"})", {}, "invalid type: map, expected a sequence"},
        {R"(["a",null])", {}, "invalid type: null, expected a string"},
    });
    using TextMap = std::unordered_map<std::string, std::string>;
    expect_from_value<MapOf<Text>, TextMap>({
        {"{}", TextMap{}, nullptr},
        {R"({"a":"1","b":"2"})", TextMap{{"a", "1"}, {"b", "2"}}, nullptr},
        {R"({"a":1})", {}, "invalid type: integer `1`, expected a string"},
        {"null", {}, "invalid type: null, expected a map"},
        {"[]", {}, "invalid type: sequence, expected a map"},
    });
}

// AnyJson takes the parsed value by move: the result equals a fresh parse, and the source is left
// null.
TEST(ValueKinds, AnyJsonIsTakenOverAsReceived) {
    auto value = nlohmann::json::parse(R"({"k":["big string value",1]})");
    const auto read = AnyJson::from_value(value);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, nlohmann::json::parse(R"({"k":["big string value",1]})"));
    EXPECT_TRUE(value.is_null());  // moved out, not copied
}

TEST(ValueKinds, RawKeepsTheCompactTextInBothForms) {
    struct RawCase {
        const char* input;
        const char* text;
    };
    const RawCase cases[] = {
        {R"( { "b" : [1, -1, 1.5, 1e16], "a" : {} } )", R"({"a":{},"b":[1,-1,1.5,1e+16]})"},
        {R"({"k":1,"K":2,"k":3})", R"({"K":2,"k":3})"},
        {R"("line\nbreak \u0000 \u00e9")", "\"line\\nbreak \\u0000 \xc3\xa9\""},
        {"12.0", "12.0"},
        {"null", "null"},
        {"[]", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(from_value<Raw>(c.input).value().text(), c.text);
        EXPECT_EQ(from_text<Raw>(c.input).value().text(), c.text);
    }
    // A null read as Opt<Raw> is absent rather than the text null, and leading whitespace is
    // allowed before it.
    EXPECT_EQ(from_value<Opt<Raw>>("null").value(), std::nullopt);
    EXPECT_EQ(from_text<Opt<Raw>>(" null").value(), std::nullopt);
    // Raw text is checked for form, so an incomplete array fails with its position.
    EXPECT_EQ(from_text<Raw>(R"({"a":[1,})").error(), "expected value at line 1 column 9");
}

// The text form must refuse what the value form refuses, and each error adds the line and column.
TEST(ValueKinds, TextFormAgreesAndNamesPosition) {
    struct TextCase {
        const char* input;
        const char* error;
    };
    const TextCase int_cases[] = {
        {"5.0", "invalid type: floating point `5.0`, expected i64 at line 1 column 3"},
        {"9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
        {"-0.0", "invalid type: floating point `-0.0`, expected i64 at line 1 column 4"},
        {"\n  \"5\"", "invalid type: string \"5\", expected i64 at line 2 column 5"},
        {"\n  [1]", "invalid type: sequence, expected i64 at line 2 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"5 6", "trailing characters at line 1 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"x", "expected value at line 1 column 1"},
    };
    // For a scalar, the column is at the end of the consumed token (column 3 for "5.0"). For "\n
    // [1]" the column is 2, just before the bracket, so the array is never read.
    for (const auto& c : int_cases) {
        SCOPED_TRACE(c.input);
        const auto read = from_text<Int64>(c.input);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
    // Whitespace on both sides is allowed, and the smallest i64 reads exactly.
    EXPECT_EQ(from_text<Int64>(" -9223372036854775808 ").value(),
              std::numeric_limits<std::int64_t>::min());
    // -0 reads as integer 0 for both integer kinds, and Text's error shows it as `0`.
    EXPECT_EQ(from_text<Int64>("-0").value(), 0);
    EXPECT_EQ(from_text<Int32>("-0").value(), 0);
    EXPECT_EQ(from_text<Text>("-0").error(),
              "invalid type: integer `0`, expected a string at line 1 column 2");
    // A number beyond the u64 range still reads as a Float.
    EXPECT_EQ(from_text<Float>("18446744073709551616").value(), 18446744073709551616.0);
    EXPECT_EQ(from_text<Int32>("3000000000").error(),
              "invalid value: integer `3000000000`, expected i32 at line 1 column 10");
    EXPECT_EQ(from_text<Opt<Text>>("null").value(), std::nullopt);
    EXPECT_EQ(from_text<List<Text>>(R"(["a","b"])").value(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(from_text<List<Text>>(R"(["a",])").error(), "trailing comma at line 1 column 6");
    EXPECT_EQ(from_text<List<Text>>(R"(["a" "b"])").error(),
              "expected `,` or `]` at line 1 column 6");
    // In the text form a map keeps the later of a repeated key, unlike a record's known fields,
    // which refuse it.
    EXPECT_EQ(from_text<MapOf<Text>>(R"({"a":"1","a":"2"})").value().at("a"), "2");
    EXPECT_EQ(from_text<MapOf<Text>>(R"({"a" "1"})").error(), "expected `:` at line 1 column 6");
    EXPECT_EQ(from_text<MapOf<Text>>(R"({1:"1"})").error(),
              "key must be a string at line 1 column 2");
}

TEST(ValueKinds, TextStrings) {
    struct TextCase {
        const char* input;
        const char* value;
        const char* error;
    };
    const TextCase cases[] = {
        {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t", nullptr},
        {R"("\u00e9\ud83d\ude00")", "\xc3\xa9\xf0\x9f\x98\x80", nullptr},
        {"\"\xc3\xa9\"", "\xc3\xa9", nullptr},
        {R"("abc)", nullptr, "EOF while parsing a string at line 1 column 4"},
        {R"("\x")", nullptr, "invalid escape at line 1 column 3"},
        {R"("\u12")", nullptr, "EOF while parsing a string at line 1 column 6"},
        {R"("\u12zz")", nullptr, "invalid escape at line 1 column 7"},
        {R"("\ude00")", nullptr, "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud83dx")", nullptr, "unexpected end of hex escape at line 1 column 8"},
        {"\"a\nb\"", nullptr,
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", nullptr, "invalid unicode code point at line 1 column 3"},
    };
    // Each string case must either give exactly the decoded bytes or the exact error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto read = from_text<Text>(c.input);
        if (c.value) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, c.value);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace ostrelin::json
