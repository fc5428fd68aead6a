#include "term/detail/held_lines.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

std::string held_text(const HeldLines& held) {
    std::string text;
    held.for_each_piece([&](const char* data, std::size_t size) { text.append(data, size); });
    return text;
}

TEST(HeldLines, KeepsTheNewestWholeLinesInOrder) {
    const struct {
        std::size_t capacity;
        std::vector<std::string> pieces;
        std::string kept;
        std::size_t dropped;
    } cases[] = {
        {64, {"one\n", "two\n"}, "one\ntwo\n", 0},
        // A line arriving in pieces stays one line.
        {64, {"[connect] par", "t one\n", "next\n"}, "[connect] part one\nnext\n", 0},
        // Full: the oldest line goes as a whole, even when more room came free than needed.
        {10, {"aaaa\n", "bbbb\n", "cc\n"}, "bbbb\ncc\n", 1},
        {10, {"aa\n", "bb\n", "cc\n", "dddddd\n"}, "cc\ndddddd\n", 2},
        // The buffer wraps around its end several times.
        {8, {"1\n", "2\n", "3\n", "4\n", "5\n", "6\n"}, "3\n4\n5\n6\n", 2},
        // One piece longer than everything: its newest whole lines stay...
        {10, {"a\n", "line 1\nline 2\nline 3\n"}, "line 3\n", 3},
        // ...or the newest bytes of a line too long on its own.
        {6, {"a\n", "xx\nyyyyyyyy\n"}, "yyyyy\n", 3},
    };
    for (const auto& c : cases) {
        HeldLines held(c.capacity);
        for (const auto& piece : c.pieces) held.append(piece);
        EXPECT_EQ(held_text(held), c.kept) << c.kept;
        EXPECT_EQ(held.dropped(), c.dropped) << c.kept;
        EXPECT_LE(held.size(), c.capacity);
    }
}

}  // namespace
}  // namespace ostrelin::term
