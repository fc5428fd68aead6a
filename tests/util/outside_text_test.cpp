#include "util/outside_text.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ostrelin {
namespace {

TEST(OutsideText, EscapesWhatCouldDriveATerminal) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text, é and → stay", "plain text, é and → stay"},
        {"\x1b]2;x\x07", "\\u001b]2;x\\u0007"},
        {"\x1b[2J", "\\u001b[2J"},
        {"line\r\nnext\ttab", "line\\u000d\\u000anext\\u0009tab"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"del\x7f", "del\\u007f"},
        // The line and paragraph separators end lines as \n and U+0085 do.
        {"a\u2028b\u2029c\u0085", "a\\u2028b\\u2029c\\u0085"},
        // C1 CSI as a UTF-8 character, and as a lone byte that is not UTF-8.
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"\x9b"
         "2J",
         "\\x9b2J"},
        // Bidi controls and zero-width characters would make the text read as other text.
        {"symbol=\u202eLPAA", "symbol=\\u202eLPAA"},
        {"\u2066a\u2069\u200e\u200f\u061c\u202a\u202d",
         "\\u2066a\\u2069\\u200e\\u200f\\u061c\\u202a\\u202d"},
        {"AA\u200bP\u200dL\u2060\ufeff", "AA\\u200bP\\u200dL\\u2060\\ufeff"},
        {"A\u00adAPL\ufe0f", "A\\u00adAPL\\ufe0f"},
        // Above U+FFFF as the UTF-16 pair, as JSON writes it.
        {"x\U000E0041", "x\\udb40\\udc41"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out) << c.out;
}

TEST(OutsideBody, CutsLongBodiesWithTheirFullSize) {
    EXPECT_EQ(outside_body("short", 5), "short");
    EXPECT_EQ(outside_body("abcdefgh", 5), "abcde... (cut, 8 bytes in all)");
    // "é" is two bytes: a cut inside it leaves the whole character out.
    EXPECT_EQ(outside_body("abcdé!", 5), "abcd... (cut, 7 bytes in all)");
    EXPECT_EQ(outside_body("\x1b\x1b\x1b", 2), "\\u001b\\u001b... (cut, 3 bytes in all)");

    const std::string huge(20 * 1024 * 1024, 'x');
    const std::string line = outside_body(huge);
    EXPECT_EQ(line, std::string(kLineBodyLimit, 'x') + "... (cut, 20971520 bytes in all)");
}

TEST(OutsideJson, EscapesInJsonsOwnFormAndStillReadsAsTheSameJson) {
    const std::string plain = R"({"legs":[{"symbol":"AAPL é →"}],"quantity":-100})";
    EXPECT_EQ(outside_json(plain), plain);

    const struct {
        std::string json;
        std::string line;
    } cases[] = {
        {"{\"symbol\":\"\u202eLPAA\"}", R"({"symbol":"\u202eLPAA"})"},
        {"{\"symbol\":\"A\xc2\x9b"
         "2J\xc2\x85\"}",
         R"({"symbol":"A\u009b2J\u0085"})"},
        {"{\"s\":\"\u200b\u2066\U000E0041\x7f\"}", R"({"s":"\u200b\u2066\udb40\udc41\u007f"})"},
        {"{\"reason\":\"a\u2028b\u2029\"}", R"({"reason":"a\u2028b\u2029"})"},
        // White space between tokens stays on the line as a blank.
        {"{\n\t\"a\": 1\r\n}", R"({  "a": 1  })"},
    };
    for (const auto& c : cases) {
        const std::string line = outside_json(c.json);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json::parse(c.json)) << c.line;
    }
    // A byte that is not UTF-8 cannot be written in JSON; the line stays JSON.
    EXPECT_EQ(outside_json("{\"s\":\"a\xff"
                           "b\"}"),
              R"({"s":"a\ufffdb"})");
}

}  // namespace
}  // namespace ostrelin
