/*
 * Checks the readers for suggestion replies and instruments. The _reply readers parse raw text and
 * add "at line L column C" to any error. read_instrument and read_instruments take a value that
 * has already been parsed. The text path rejects duplicate keys, trailing data and nesting deeper
 * than 128 levels. Both paths ignore unknown keys and produce equal records.
 */
#include "dxtrade/wire/suggest.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// id is kept as raw JSON of any kind. A null name gives nullopt. In array form, id comes first and
// name second. Extra keys and the unrelated "other" branch are skipped.
TEST(SuggestReply, ReadsSuggestionsInOrder) {
    const auto reply = read_suggest_reply(R"(
        {"other": [1, {"x": null}], "root": {"suggests": [
            {"id": 42, "name": "AAPL", "description": "Apple", "type": "STOCK", "exchange": "NASDAQ",
             "tickSize": 0.01, "extra": true},
            {"id": {"k": "v"}, "name": null},
            ["AB", "MSFT"]]}}
    )");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto& suggests = reply->root.suggests;
    ASSERT_EQ(suggests.size(), 3u);
    EXPECT_EQ(suggests[0], (DxTradeSuggest{json(42), "AAPL", "Apple", "STOCK", "NASDAQ", 0.01}));
    EXPECT_EQ(suggests[1].id, json::parse(R"({"k": "v"})"));
    EXPECT_EQ(suggests[1].name, std::nullopt);
    EXPECT_EQ(suggests[2].id, json("AB"));
    EXPECT_EQ(suggests[2].name, "MSFT");
}

// Missing root, missing suggests, empty arrays and surrounding whitespace all give an empty list.
// "[[]]" is the array form of a response whose root is itself an empty array.
TEST(SuggestReply, EmptyShapes) {
    for (const char* text : {"{}", R"({"root": {}})", "[]", "[[]]", R"({"root": []})",
                             R"({"root": {"suggests": []}})", " \n{} \t"}) {
        const auto reply = read_suggest_reply(text);
        ASSERT_TRUE(reply.has_value()) << text << ": " << reply.error();
        EXPECT_TRUE(reply->root.suggests.empty()) << text;
    }
}

// The column is that of the last character read before failing. In {"root": null}, null occupies
// columns 10 to 13, so the error reports column 13. Empty input reports column 0. In "[{}, 1]" the
// 1 has no field left to fill, so it counts as trailing characters at column 6.
TEST(SuggestReply, FailuresNameLineAndColumn) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"root": null})",
         "invalid type: null, expected struct MultiAssetRoot at line 1 column 13"},
        {R"({"root": {"suggests": null}})",
         "invalid type: null, expected a sequence at line 1 column 26"},
        {R"({"root": {"suggests": [5]}})",
         "invalid type: integer `5`, expected struct DxTradeSuggest at line 1 column 24"},
        {R"({"root": {"suggests": [{"tickSize": "0.01"}]}})",
         "invalid type: string \"0.01\", expected f64 at line 1 column 42"},
        {R"({"root": {"suggests": [{"name": 7}]}})",
         "invalid type: integer `7`, expected a string at line 1 column 33"},
        {R"({"root": {}, "root": {}})", "duplicate field `root` at line 1 column 19"},
        {R"({"root": {"suggests": [], "suggests": []}})",
         "duplicate field `suggests` at line 1 column 36"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"[{}, 1]", "trailing characters at line 1 column 6"},
        {"5",
         "invalid type: integer `5`, expected struct MultiAssetSuggestResponse at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto reply = read_suggest_reply(text);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), error);
    }
}

// The numeric id 7 becomes "7" and lotSize 1 becomes 1.0. additionalFields comes back as a sorted
// map. The unknown key is ignored.
TEST(Instrument, SameRecordOnBothRoads) {
    const char* text = R"({"id": 7, "symbol": "AAPL", "currencyPrecision": 2, "precision": 2,
        "pipsSize": 0.01, "lotSize": 1, "open": true, "additionalFields": {"b": "2", "a": "1"},
        "unknownKey": [1, 2, 3]})";
    const auto from_text = read_instrument_reply(text);
    const auto from_value = read_instrument(json::parse(text));
    ASSERT_TRUE(from_text.has_value()) << from_text.error();
    ASSERT_TRUE(from_value.has_value()) << from_value.error();
    EXPECT_EQ(*from_text, *from_value);
    EXPECT_EQ(from_text->id, "7");
    EXPECT_EQ(from_text->precision, 2);
    EXPECT_EQ(from_text->lotSize, 1.0);
    EXPECT_EQ(from_text->additionalFields,
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

    Instrument short_array;
    short_array.id = "I1";
    short_array.symbol = "MSFT";
    // A two-element array fills id and symbol and leaves everything else at its default.
    EXPECT_EQ(read_instrument_reply(R"(["I1", "MSFT"])").value(), short_array);
    EXPECT_EQ(read_instrument(json::parse(R"(["I1", "MSFT"])")).value(), short_array);
    // Null id and null additionalFields read as defaults.
    EXPECT_EQ(read_instrument(json::parse(R"({"additionalFields": null, "id": null})")).value(),
              Instrument{});
    // An object id is written compactly with its keys sorted, so "a" comes before "b".
    EXPECT_EQ(read_instrument_reply(R"({"id": {"b": 1, "a": [true]}})").value().id,
              R"({"a":[true],"b":1})");
    // -0 is an integer and reads as precision 0.
    EXPECT_EQ(read_instrument_reply(R"({"precision": -0})").value().precision, 0);
}

TEST(Instrument, Failures) {
    struct Case {
        const char* input;
        const char* value_error;
        const char* text_error;
    };
    // precision must be an integer within the i32 range. The 18-element array fails on the value
    // path with a length error. On the text path it fails at column 87, which is 5×18−3, where the
    // eighteenth null starts, so at most 17 positions are read.
    const Case cases[] = {
        {R"({"precision": 2.0})", "invalid type: floating point `2.0`, expected i32",
         "invalid type: floating point `2.0`, expected i32 at line 1 column 17"},
        {R"({"precision": 3000000000})", "invalid value: integer `3000000000`, expected i32",
         "invalid value: integer `3000000000`, expected i32 at line 1 column 24"},
        {R"({"precision": "2"})", "invalid type: string \"2\", expected i32",
         "invalid type: string \"2\", expected i32 at line 1 column 17"},
        {R"({"additionalFields": {"a": 1}})", "invalid type: integer `1`, expected a string",
         "invalid type: integer `1`, expected a string at line 1 column 28"},
        {R"({"open": 1})", "invalid type: integer `1`, expected a boolean",
         "invalid type: integer `1`, expected a boolean at line 1 column 10"},
        {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
         "null]",
         "invalid length 18, expected fewer elements in array",
         "trailing characters at line 1 column 87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(read_instrument(json::parse(c.input)).error(), c.value_error);
        EXPECT_EQ(read_instrument_reply(c.input).error(), c.text_error);
    }
    // Only the text path sees the duplicate key. json::parse keeps the last value, so the value
    // path reads "B".
    EXPECT_EQ(read_instrument_reply(R"({"symbol": "A", "symbol": "B"})").error(),
              "duplicate field `symbol` at line 1 column 24");
    EXPECT_EQ(read_instrument(json::parse(R"({"symbol": "A", "symbol": "B"})")).value().symbol,
              "B");
    // One bad element fails the whole list.
    EXPECT_EQ(read_instruments(json::parse(R"([{"symbol": "A"}, {"precision": 1.5}])")).error(),
              "invalid type: floating point `1.5`, expected i32");
    // The reply object is the first of the 128 levels a reply may nest.
    const auto nested_id = [](std::size_t depth) {
        return R"({"id": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // The object counts as level 1, so 127 brackets make 128 levels and pass, while 128 brackets
    // fail. The error column 135 is 7 characters of {"id": plus 128 brackets.
    EXPECT_TRUE(read_instrument_reply(nested_id(127)).has_value());
    EXPECT_EQ(read_instrument_reply(nested_id(128)).error(),
              "recursion limit exceeded at line 1 column 135");
}

}  // namespace
}  // namespace ostrelin::dxtrade
