// Outside text whose width terminals disagree on, through the cell buffer and
// the diff to a terminal that gives characters tmux's widths.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/buffer_text.hpp"
#include "term/buffer.hpp"
#include "term/char_width.hpp"
#include "term/diff.hpp"
#include "term/table.hpp"
#include "terminal_model.hpp"

namespace ostrelin::term {
namespace {

using ostrelin::testing::row_text;
using ostrelin::testing::TerminalModel;

// One input text and the row it must leave. `shown` is compared only with the start of the row;
// every cell after it must be blank.
struct OddCase {
    const char* what;
    std::string text;
    // The cells' symbols, left to right.
    std::string shown;
};

// Built once and shared by the tests. The '|' that ends every text marks the column where the next
// ordinary character lands.
const std::vector<OddCase>& odd_cases() {
    static const std::vector<OddCase> cases = {
        {"joined emoji family", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466|",
         "?|"},
        {"unassigned code point", "\u0378|", "?|"},
        {"line separator (wcwidth -1)", "a\u2028b|", "a?b|"},
        {"emoji with VS16", "\u2764\uFE0F|", "?|"},
        {"lone variation selector", "\uFE0F|", "?|"},
        {"emoji modifier", "\U0001F44D\U0001F3FD|", "?|"},
        {"lone emoji modifier", "\U0001F3FD|", "?|"},
        {"right-to-left override", "\u202ELPAA|", "?LPAA|"},
        {"embeddings and pop", "\u202A\u202B\u202C\u202D|", "????|"},
        {"marks and isolates", "a\u200Eb\u200Fc\u061Cd\u2066e\u2067f\u2068g\u2069|",
         "a?b?c?d?e?f?g?|"},
        {"zero-width space, word joiner, BOM", "a\u200Bb\u2060c\uFEFF|", "a?b?c?|"},
        {"non-joiner joins the character before", "a\u200Cb|", "?b|"},
        {"joiner pulls in the next character", "a\u200Db|", "?|"},
        {"subdivision flag (tags)",
         "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F|", "?|"},
        {"combining accent stays on its letter", "e\u0301|", "e\u0301|"},
        {"wide characters keep two columns", "\u65E5\u672C|", "\u65E5 \u672C |"},
        {"combining mark with no letter is dropped", "\u0301x|", "x|"},
    };
    return cases;
}

TEST(OddCharacters, EachGraphemeHoldingOneShowsAsOneQuestionMark) {
    for (const OddCase& c : odd_cases()) {
        Buffer b({0, 0, 20, 1});
        // `end` is where the text stopped; since drawing starts at column 0, it is also the width
        // drawn.
        const std::uint32_t end = b.set_string(0, 0, c.text, Style{}, 20);
        const std::string row = row_text(b, 0);
        EXPECT_EQ(row.substr(0, c.shown.size()), c.shown) << c.what;
        // Past the expected symbols the row must be blank, so a grapheme drawn in more cells than
        // expected shows up here.
        EXPECT_EQ(row.find_first_not_of(' ', c.shown.size()), std::string::npos) << c.what;
        // Widths measured before drawing (cut marks, alignment) agree with the drawing.
        EXPECT_EQ(display_width(c.text), end) << c.what;
    }
}

// The model shows what the frame holds in every cell; with `skip_covered`,
// cells under a wide character are not compared (a terminal that draws it
// narrow leaves them as they were).
void expect_screen_is(const TerminalModel& model, const Buffer& frame, bool skip_covered = false) {
    const Rect a = frame.area();
    for (std::uint32_t y = a.y; y < a.bottom(); ++y) {
        for (std::uint32_t x = a.x; x < a.right(); ++x) {
            // A cell is covered when the cell to its left holds a wide character. The model must
            // report empty text there, since nothing of the cell's own was drawn into it.
            const bool covered = x > a.x && frame.cell(x - 1, y)->width() == 2;
            if (covered && skip_covered) continue;
            EXPECT_EQ(model.text(x, y), covered ? "" : frame.symbol(x, y))
                << "row " << y << " column " << x << ": " << row_text(frame, y);
        }
    }
}

// A table row: the symbol, then a quantity that depends on the index (row 3 gives "103.0"), then a
// fixed status, each in its own style.
Row symbol_row(const std::string& symbol, std::size_t i) {
    return {{{symbol, fg_bold(Color::White)},
             {std::to_string(100 + i) + ".0", fg(Color::Green)},
             {"WORKING", fg(Color::Cyan)}},
            {}};
}

TEST(OddCharacters, EveryLaterCellLandsInItsColumnOnATmuxLikeTerminal) {
    // One more row than there are cases, for the header line.
    const Rect area{0, 0, 48, static_cast<std::uint16_t>(odd_cases().size() + 1)};
    const Table table{{{40}, {20, true}, {40}}, {{{"Symbol"}, {"Qty"}, {"Status"}}, {}}, {}};
    // Renders the same table into a fresh frame, taking each row's symbol from `symbol_of`, so the
    // before and after frames differ only in their symbols.
    const auto frame_of = [&](auto symbol_of) {
        Buffer frame(area);
        TableState state;
        render_table(frame, area, table, state, odd_cases().size(),
                     [&](std::size_t i, Row& row) { row = symbol_row(symbol_of(i), i); });
        return frame;
    };
    // The frame before holds long and wide symbols, so stale cells would show.
    const Buffer before = frame_of([](std::size_t i) {
        // Odd rows get a long ASCII name and even rows wide characters, so leftovers from either
        // overflow or a wide cell would be caught.
        return i % 2 ? std::string("LONGSYMBOL1234")
                     : std::string("\u65E5\u672C\u8A9E\u6F22\u5B57ABC");
    });
    const Buffer after = frame_of([](std::size_t i) { return odd_cases()[i].text; });

    TerminalModel terminal(area.width, area.height);
    // A diff from an empty Buffer draws every cell, as the first draw onto a blank terminal does.
    terminal.feed(diff(Buffer(), before));
    expect_screen_is(terminal, before);
    // Only the changes go to the model. A cell the diff skips wrongly keeps its old content and
    // fails the comparison.
    terminal.feed(diff(before, after));
    expect_screen_is(terminal, after);
}

TEST(OddCharacters, AWideCharacterTheTerminalDrawsNarrowShiftsNothing) {
    const Rect area{0, 0, 12, 2};
    Buffer frame(area);
    // Wide characters sit at different positions on each row, with 日 twice in a row on the second,
    // so a shift after any of them would show.
    frame.set_string(0, 0, "\u65E5x\u672Cyz", Style{}, 12);
    frame.set_string(0, 1, "ab\u65E5\u65E5cd", fg(Color::Red), 12);
    TerminalModel terminal(area.width, area.height);
    // The model draws these two characters one column wide. The column each later cell lands in
    // then depends on the diff's explicit cursor moves, not on the terminal's count of columns.
    terminal.draw_narrow(U'\u65E5');
    terminal.draw_narrow(U'\u672C');
    terminal.feed(diff(Buffer(), frame));
    // skip_covered is needed because this terminal leaves the right halves as they were, not
    // empty.
    expect_screen_is(terminal, frame, true);

    Buffer next(area);
    next.set_string(0, 0, "\u65E5X\u672CYZ", Style{}, 12);
    next.set_string(0, 1, "AB\u65E5\u65E5CD", fg(Color::Red), 12);
    // Every narrow character changes while the wide ones stay, so the diff must write cells right
    // after unchanged wide characters.
    terminal.feed(diff(frame, next));
    expect_screen_is(terminal, next, true);
}

TEST(OddCharacters, WritingIntoTheRightHalfOfAWideCharacterBlanksItsLeftHalf) {
    // A popup's border or a clipped text landing on the second column of a
    // CJK character: the cell must be drawn, not left under the character.
    const Rect area{0, 0, 8, 4};
    Buffer frame(area);
    // Every row holds x at column 0, 日 at columns 1-2, 本 at 3-4 and y at 5.
    for (std::uint16_t y = 0; y < 4; ++y) frame.set_string(0, y, "x\u65E5\u672Cy", Style{}, 8);
    TerminalModel terminal(area.width, area.height);
    terminal.feed(diff(Buffer(), frame));

    Buffer next = frame;
    // Rows 0-2 each write into column 2, the right half of 日, by fill, clear and set_string in
    // turn. Row 3 copies cells into column 4, the right half of 本.
    next.fill({2, 0, 1, 1}, U'\u2502', fg(Color::Cyan));
    next.clear({2, 1, 2, 1});
    next.set_string(2, 2, "ab", Style{}, 2);
    const Cell copied[] = {{U'Q'}, {U'R'}};
    next.put_cells(4, 3, copied, 2);
    // The left half of the overwritten 日 becomes a blank; 本 is untouched and still covers two
    // cells.
    EXPECT_EQ(row_text(next, 0), "x \u2502\u672C y  ");
    // Clearing columns 2-3 blanks both wide characters, since each of them loses one half.
    EXPECT_EQ(row_text(next, 1), "x    y  ");
    EXPECT_EQ(row_text(next, 2), "x ab y  ");
    // Copying Q and R into columns 4-5 blanks 本's left half at column 3 and overwrites the y; 日 is
    // untouched.
    EXPECT_EQ(row_text(next, 3), "x\u65E5  QR  ");
    terminal.feed(diff(frame, next));
    expect_screen_is(terminal, next);
}

}  // namespace
}  // namespace ostrelin::term
