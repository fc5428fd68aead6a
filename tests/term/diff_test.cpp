/*
 * Checks the text that diff writes to turn one drawn Buffer into another. Unchanged cells cost
 * nothing, and neighbouring changes share one cursor move. Style codes are written once per run of
 * equal style, each starting from a reset. Wide and combined characters are compared and placed by
 * cell. Buffers with different areas redraw every cell.
 */
#include "term/diff.hpp"

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

TEST(Diff, UnchangedFrameWritesNothing) {
    Buffer a({0, 0, 20, 4});
    a.set_string(0, 1, "hello", fg_bold(Color::Red), 20);
    Buffer b = a;
    EXPECT_EQ(diff(a, b), "");
}

TEST(Diff, OneChangedCellWritesOneMoveAndOneCell) {
    Buffer a({0, 0, 20, 4});
    Buffer b = a;
    b.set_string(5, 2, "x", fg(Color::Green), 1);
    // Cell (5, 2), counted from zero, becomes the one-based cursor move to row 3, column 6; the
    // trailing reset leaves the terminal in the default style.
    EXPECT_EQ(diff(a, b), "\x1b[3;6H\x1b[0;32mx\x1b[0m");
}

TEST(Diff, AdjacentChangesShareOneMoveAndStyleRunsShareOneSgr) {
    Buffer a({0, 0, 10, 2});
    Buffer b = a;
    b.set_string(1, 0, "ab", Style{}, 10);
    b.set_string(3, 0, "c", on(Color::Black, Color::Cyan, true), 10);
    b.set_string(0, 1, "d", Style{}, 10);
    // 'a' and 'b' advance the cursor to column 4, so 'c' needs no move, only its own style codes;
    // 'd' on the next row needs a new move.
    EXPECT_EQ(diff(a, b), "\x1b[1;2H\x1b[0mab\x1b[0;1;30;46mc\x1b[2;1H\x1b[0md");
}

TEST(Diff, ColoursMapToTheSixteenAnsiCodes) {
    struct Case {
        Style style;
        const char* sgr;
    };
    for (const Case& c :
         {Case{fg(Color::Gray), "\x1b[0;37m"}, Case{fg(Color::DarkGray), "\x1b[0;90m"},
          Case{fg_bold(Color::White), "\x1b[0;1;97m"},
          Case{on(Color::White, Color::DarkGray), "\x1b[0;97;100m"},
          Case{on(Color::Black, Color::Yellow), "\x1b[0;30;43m"},
          Case{on(Color::White, Color::Blue), "\x1b[0;97;44m"}}) {
        Buffer a({0, 0, 1, 1});
        Buffer b = a;
        b.set_string(0, 0, "x", c.style, 1);
        EXPECT_EQ(diff(a, b), std::string("\x1b[1;1H") + c.sgr + "x\x1b[0m");
    }
}

TEST(Diff, WideCharacterCoversTheNextCellAndReplacingItRedrawsBoth) {
    Buffer blank({0, 0, 6, 1});
    Buffer wide = blank;
    wide.set_string(0, 0, "\xe6\x97\xa5x", Style{}, 6);  // 日 then x
    // The cell after a wide character is placed explicitly.
    EXPECT_EQ(diff(blank, wide), "\x1b[1;1H\x1b[0m\xe6\x97\xa5\x1b[1;3Hx");

    Buffer narrow = blank;
    // Over the wide row (日 in cells 0-1, x in 2), writing 'ab' changes cells 0, 1 and 2, the last
    // becoming a blank, all in one run.
    narrow.set_string(0, 0, "ab", Style{}, 6);
    // 'b' replaces the right half of the wide character and 'x' at column 2 is gone.
    EXPECT_EQ(diff(wide, narrow), "\x1b[1;1H\x1b[0mab ");
}

TEST(Diff, CharactersWithMarksCompareByTheirText) {
    Buffer a({0, 0, 4, 1});
    a.set_string(0, 0, "e\u0301x", Style{}, 4);
    Buffer same({0, 0, 4, 1});
    same.set_string(0, 0, "e\u0301x", Style{}, 4);
    EXPECT_EQ(diff(a, same), "");
    // The same place among the kept graphemes, another text.
    Buffer other({0, 0, 4, 1});
    other.set_string(0, 0, "e\u0300x", Style{}, 4);
    // Only the first grapheme differs, so only it is written; the 'x' is equal in both and left
    // alone.
    EXPECT_EQ(diff(a, other), "\x1b[1;1H\x1b[0me\u0300");
    Buffer plain({0, 0, 4, 1});
    plain.set_string(0, 0, "ex", Style{}, 4);
    // Dropping the accent counts as a change too: the bare 'e' is rewritten even though its base
    // letter matches.
    EXPECT_EQ(diff(a, plain), "\x1b[1;1H\x1b[0me");
}

TEST(Diff, DifferentAreasRedrawEverything) {
    Buffer small({0, 0, 2, 1});
    Buffer big({0, 0, 3, 1});
    // With areas 2 and 3 wide, no cell is compared; all three blank cells of the new buffer are
    // written.
    EXPECT_EQ(diff(small, big), "\x1b[1;1H\x1b[0m   ");
}

}  // namespace
}  // namespace ostrelin::term
