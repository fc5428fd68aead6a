// The object and array forms of one record, from a value and from text.
#include "json/record_reader.hpp"

#include <gtest/gtest.h>

namespace ostrelin::json {
namespace {

// A record with one required text, an optional integer, a list and an optional text; == is
// defaulted so whole results can be compared.
struct Probe {
    std::string name;
    std::optional<std::int64_t> count;
    std::vector<std::string> tags;
    std::optional<std::string> note;

    bool operator==(const Probe&) const = default;
};

}  // namespace

// Describes Probe to the reader; the two names appear in type and length errors, and the field
// order is the element order of the array form.
template <>
struct Record<Probe> {
    static constexpr std::string_view name = "struct Probe";
    static constexpr std::string_view array_name = "struct Probe with 4 elements";
    // name must be present. Per the cases, an array must reach count, the second element, while
    // later elements may be left off. tags and note may be missing from an object, but tags
    // refuses null.
    static constexpr FieldDef<Probe> fields[] = {
        field<&Probe::name, Text>("name", Need::Required),
        field<&Probe::count, Opt<Int64>>("count", Need::ArrayPosition),
        field<&Probe::tags, List<Text>>("tags"),
        field<&Probe::note, Opt<Text>>("note"),
    };
};

namespace {

// Parses to a dynamic value first, so a repeated key has already collapsed to its last value
// before read_record sees it.
ReadResult<Probe> from_value(std::string_view text) {
    auto value = nlohmann::json::parse(text);
    return read_record<Probe>(value);
}

// For a success, value is set; otherwise both error texts are, with the text form adding the
// position.
struct Case {
    const char* input;
    std::optional<Probe> value;
    const char* value_error;  // from a dynamic value
    const char* text_error;   // from text
};

// Unknown keys are skipped whatever they hold, null clears an optional field, and keys match
// case-sensitively. A five-element array fails differently in each form: the value form counts all
// the elements, while the text form stops at the first extra one.
const Case cases[] = {
    {R"({"name":"a"})", Probe{"a", {}, {}, {}}, nullptr, nullptr},
    {R"({"note":"n","tags":["x"],"count":3,"name":"a","other":{"deep":[1,{"k":null}]}})",
     Probe{"a", 3, {"x"}, "n"}, nullptr, nullptr},
    {R"({"name":"a","count":null,"note":null})", Probe{"a", {}, {}, {}}, nullptr, nullptr},
    {R"(["a",null])", Probe{"a", {}, {}, {}}, nullptr, nullptr},
    {R"(["a",2,["t"],"n"])", Probe{"a", 2, {"t"}, "n"}, nullptr, nullptr},
    {"{}", {}, "missing field `name`", "missing field `name` at line 1 column 2"},
    {"[]",
     {},
     "invalid length 0, expected struct Probe with 4 elements",
     "invalid length 0, expected struct Probe with 4 elements at line 1 column 2"},
    {R"(["a"])",
     {},
     "invalid length 1, expected struct Probe with 4 elements",
     "invalid length 1, expected struct Probe with 4 elements at line 1 column 5"},
    {R"(["a",1,[],null,5])",
     {},
     "invalid length 5, expected fewer elements in array",
     "trailing characters at line 1 column 16"},
    {"5",
     {},
     "invalid type: integer `5`, expected struct Probe",
     "invalid type: integer `5`, expected struct Probe at line 1 column 1"},
    {"null",
     {},
     "invalid type: null, expected struct Probe",
     "invalid type: null, expected struct Probe at line 1 column 4"},
    {R"("a")",
     {},
     "invalid type: string \"a\", expected struct Probe",
     "invalid type: string \"a\", expected struct Probe at line 1 column 3"},
    {R"({"name":"a","count":1.5})",
     {},
     "invalid type: floating point `1.5`, expected i64",
     "invalid type: floating point `1.5`, expected i64 at line 1 column 23"},
    {R"({"name":"a","tags":null})",
     {},
     "invalid type: null, expected a sequence",
     "invalid type: null, expected a sequence at line 1 column 23"},
    {R"({"Name":"a"})", {}, "missing field `name`", "missing field `name` at line 1 column 12"},
};

// Runs each case through both readers; successes must equal the expected Probe, and failures must
// give the exact texts.
TEST(RecordReader, ObjectAndArrayFormsFromValueAndText) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto value = from_value(c.input);
        const auto text = read_record_text<Probe>(c.input);
        if (c.value) {
            ASSERT_TRUE(value.has_value()) << value.error();
            ASSERT_TRUE(text.has_value()) << text.error();
            EXPECT_EQ(*value, *c.value);
            EXPECT_EQ(*text, *c.value);
        } else {
            ASSERT_FALSE(value.has_value());
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(value.error(), c.value_error);
            EXPECT_EQ(text.error(), c.text_error);
        }
    }
}

TEST(RecordReader, RepeatedKeyFailsOnlyFromText) {
    // A dynamic value keeps the last of a repeated key; text refuses it.
    const std::string_view text = R"({"name":"a","name":"b"})";
    // nlohmann keeps the later value of a repeated key, so the value form sees only "b".
    EXPECT_EQ(from_value(text).value().name, "b");
    // The text reader stops at the closing quote of the repeated key, column 18.
    EXPECT_EQ(read_record_text<Probe>(text).error(), "duplicate field `name` at line 1 column 18");
    // A repeated unknown key is skipped both times.
    EXPECT_TRUE(read_record_text<Probe>(R"({"x":1,"x":2,"name":"a"})").has_value());
    // Keys are compared after unescaping.
    EXPECT_EQ(read_record_text<Probe>(R"({"na\u006de":"z"})").value().name, "z");
}

// Malformed text fails at the place it was found; the same checks apply to the unknown key x,
// whose value is only skipped.
TEST(RecordReader, MalformedTextNamesThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name":"a",})", "trailing comma at line 1 column 13"},
        {R"({"name":"a")", "EOF while parsing an object at line 1 column 11"},
        {R"({"name":"a" "x":1})", "expected `,` or `}` at line 1 column 13"},
        {R"({"name":"a"} {})", "trailing characters at line 1 column 14"},
        {"{\"name\":\"a\",\n \"x\": [1, 2,]}", "expected value at line 2 column 13"},
        {R"({"name":"a","x":[1 2]})", "expected `,` or `]` at line 1 column 20"},
        {R"({"name":"a","x":{"k" 1}})", "expected `:` at line 1 column 22"},
        {R"({"name":"a","x":[tru]})", "expected ident at line 1 column 21"},
        {R"({"name":"a","x":01})", "invalid number at line 1 column 18"},
        // A skipped value is checked for form as closely as a read one.
        {R"({"name":"a","x":-01})", "invalid number at line 1 column 19"},
        {R"({"name":"a","x":1.})", "invalid number at line 1 column 19"},
        {R"({"name":"a","x":1e})", "invalid number at line 1 column 19"},
        {R"({"name":"a","x":-})", "invalid number at line 1 column 18"},
        {R"({"name":"a","x":"\q"})", "invalid escape at line 1 column 19"},
        {R"({"name":"a","x":"\u12G4"})", "invalid escape at line 1 column 23"},
        {R"({"name":"a","x":"\u12)", "EOF while parsing a string at line 1 column 21"},
        {"{\"name\":\"a\",\"x\":\"\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
        {R"({"name":"a","x":{1:2}})", "key must be a string at line 1 column 18"},
    };
    // Every case must fail, and with exactly the listed message and position.
    for (const auto& [input, error] : cases) {
        SCOPED_TRACE(input);
        const auto read = read_record_text<Probe>(input);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), error);
    }
}

// A thousand levels inside an unknown key are accepted, beyond the 128 that the lenient text
// reader allows for values it reads.
TEST(RecordReader, SkippedValuesNestWithoutLimit) {
    // Skipped values are only checked for form, at any depth.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_TRUE(read_record_text<Probe>(R"({"name":"a","x":)" + deep + "}").has_value());
}

}  // namespace
}  // namespace ostrelin::json
