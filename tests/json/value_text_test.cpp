/*
 * Checks first_object_key on compact JSON texts. It returns the first key, unescaped, only for an
 * object with at least one key, and nothing for an empty object, an array, a string, null or empty
 * text.
 */
#include "json/value_text.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ostrelin::json {
namespace {

TEST(FirstObjectKey, OfANonEmptyObjectOnly) {
    struct Case {
        const char* compact_text;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {R"({"AAPL":{},"MSFT":1})", "AAPL"},
        {R"({"a\"b\\c":1})", "a\"b\\c"},
        {R"({"\u0001\n":1})", "\x01\n"},
        {R"({"":1})", ""},
        {"{}", std::nullopt},
        {R"(["AAPL"])", std::nullopt},
        {R"("{\"AAPL\":1}")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_object_key(c.compact_text), c.key) << c.compact_text;
    }
}

}  // namespace
}  // namespace ostrelin::json
