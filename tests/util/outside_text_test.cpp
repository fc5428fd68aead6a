#include "util/outside_text.hpp"

#include <string>

#include <gtest/gtest.h>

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
        // C1 CSI as a UTF-8 character, and as a lone byte that is not UTF-8.
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"\x9b"
         "2J",
         "\\x9b2J"},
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

}  // namespace
}  // namespace ostrelin
