/*
 * Checks append_json_string, which appends text to a buffer as a JSON string literal. It escapes
 * only the quote, the backslash and bytes below 0x20.
 */
#include "util/json_string.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ostrelin {
namespace {

std::string json_string(std::string_view text) {
    // The leading "x" shows that the call appends after existing content rather than replacing it;
    // substr(1) then strips it.
    std::string out = "x";
    append_json_string(out, text);
    return out.substr(1);
}

// DEL, "/" and bytes from 0x80 up, even an invalid 0xff, pass through unchanged.
TEST(AppendJsonString, EscapesQuotesBackslashesAndControlBytesOnly) {
    const struct {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"", R"("")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"/ \x7f", "\"/ \x7f\""},
        {"\xc3\xa9 \xff", "\"\xc3\xa9 \xff\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(AppendJsonString, WritesEveryAsciiByteAsTheJsonLibraryDoes) {
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(json_string(text), nlohmann::json(text).dump()) << byte;
    }
}

}  // namespace
}  // namespace ostrelin
