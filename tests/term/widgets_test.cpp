/*
 * Checks the drawing pieces that build a frame in a Buffer: set_string clips and neutralises text,
 * and set_style lays styles over it. split_rows and render_block carve areas, render_line places
 * spans in them, and render_table fills them with rows built by a callback. TableState carries the
 * selection and scroll offset from one render_table call to the next. Passing a version lets built
 * rows be reused while the version, width and shown rows allow it. column_widths shares the usable
 * width between columns, giving numbers room first.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/buffer_text.hpp"
#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/column_widths.hpp"
#include "term/layout.hpp"
#include "term/table.hpp"
#include "term/text.hpp"

namespace ostrelin::term {
namespace {

using testing::row_text;

TEST(Buffer, TextIsClippedToWidthAndBufferAndUnsafeBytesAreNeutralised) {
    Buffer b({0, 0, 8, 2});
    // Starting at x = 2 with a limit of 3, only "abc" is drawn, and the returned 5 is the column
    // after the last one written.
    EXPECT_EQ(b.set_string(2, 0, "abcdefgh", Style{}, 3), 5u);
    EXPECT_EQ(row_text(b, 0), "  abc   ");
    // The limit of 100 is larger than the room left, so the buffer's edge at column 8 cuts
    // "xyz123" to three characters.
    b.set_string(5, 1, "xyz123", Style{}, 100);
    EXPECT_EQ(row_text(b, 1), "     xyz");
    // Escape sequences in outside text never reach the terminal; bad UTF-8 shows as U+FFFD.
    Buffer c({0, 0, 8, 1});
    // The ESC byte is dropped, and the "[2J" that followed it stays as plain text. The lone 0xff
    // becomes U+FFFD, written here in its UTF-8 bytes.
    c.set_string(0, 0, "a\x1b[2Jb\xff", Style{}, 8);
    EXPECT_EQ(row_text(c, 0), "a[2Jb\xef\xbf\xbd  ");
    // Writing off the buffer does nothing.
    EXPECT_EQ(c.set_string(0, 5, "zz", Style{}, 8), 0u);
    EXPECT_EQ(row_text(c, 0), "a[2Jb\xef\xbf\xbd  ");
}

TEST(Buffer, StylesLayOverWhatIsThere) {
    Buffer b({0, 0, 4, 1});
    b.set_style({0, 0, 4, 1}, fg(Color::Gray));
    b.set_string(0, 0, "ab", fg_bold(Color::Green), 4);
    b.set_style({1, 0, 2, 1}, on(Color::White, Color::Blue));
    EXPECT_EQ(b.cell(0, 0)->style, fg_bold(Color::Green));
    // Cell 1 took both colours of the later overlay, yet it matches on(White, Blue, true) rather
    // than cell 2's on(White, Blue). This shows the overlay is laid over the style from fg_bold
    // instead of replacing it.
    EXPECT_EQ(b.cell(1, 0)->style, on(Color::White, Color::Blue, true));
    EXPECT_EQ(b.cell(2, 0)->style, on(Color::White, Color::Blue));
    EXPECT_EQ(b.cell(3, 0)->style, fg(Color::Gray));
    b.clear({0, 0, 2, 1});
    // clear puts cells back to a default Cell, dropping text and style.
    EXPECT_EQ(*b.cell(0, 0), Cell{});
}

TEST(Layout, FixedRowsAndTheRestAndShortAreas) {
    const std::vector<Constraint> screen = {Constraint::length(1), Constraint::length(4),
                                            Constraint::length(1), Constraint::min(6),
                                            Constraint::length(1)};
    // On 24 rows the fixed rows take 1 + 4 + 1 + 1 = 7, and Min(6) gets the remaining 17, starting
    // at y = 6.
    auto rows = split_rows({0, 0, 80, 24}, screen);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (Rect{0, 0, 80, 1}));
    EXPECT_EQ(rows[1], (Rect{0, 1, 80, 4}));
    EXPECT_EQ(rows[2], (Rect{0, 5, 80, 1}));
    EXPECT_EQ(rows[3], (Rect{0, 6, 80, 17}));
    EXPECT_EQ(rows[4], (Rect{0, 23, 80, 1}));
    // Too short: the Min row gives up its height, then rows from the bottom.
    rows = split_rows({0, 0, 10, 5}, screen);
    EXPECT_EQ(rows[3].height, 0);
    EXPECT_EQ(rows[4].height, 0);
    EXPECT_EQ(rows[2].height, 0);
    EXPECT_EQ(rows[1].height, 4);
    EXPECT_EQ(rows[0].height, 1);
    for (const Rect& r : split_rows({0, 0, 0, 0}, screen)) EXPECT_TRUE(r.empty());

    const std::vector<Constraint> halves = {Constraint::percentage(40), Constraint::percentage(60)};
    for (auto [h, top] :
         std::vector<std::pair<std::uint16_t, std::uint16_t>>{{20, 8}, {17, 7}, {15, 6}, {1, 0}}) {
        // The first row is 40% of h rounded to the nearest whole row: 17 × 0.4 = 6.8 gives 7, and
        // 1 × 0.4 = 0.4 gives 0. The second row takes the rest, so the two always add up to h.
        rows = split_rows({0, 3, 10, h}, halves);
        EXPECT_EQ(rows[0].height, top) << h;
        EXPECT_EQ(rows[0].height + rows[1].height, h) << h;
        EXPECT_EQ(rows[1].y, 3 + top) << h;
    }
}

TEST(Block, BorderAndTitleInAnyArea) {
    Buffer b({0, 0, 12, 4});
    const Rect inner =
        render_block(b, {0, 0, 12, 4}, Block{fg(Color::Cyan), " Title long ", Style{}});
    EXPECT_EQ(inner, (Rect{1, 1, 10, 2}));
    // The 12-column title does not fit between the corners, so it is cut to the 10 inner columns.
    EXPECT_EQ(row_text(b, 0), "┌ Title lon┐");
    EXPECT_EQ(row_text(b, 1), "│          │");
    EXPECT_EQ(row_text(b, 3), "└──────────┘");
    // Cell 3 is part of the title, whose Style{} lays over the border style without taking away
    // its cyan.
    EXPECT_EQ(b.cell(3, 0)->style, fg(Color::Cyan));  // the title keeps the border colour
    // Areas of 2×2 or less leave no room inside a border. The last area starts two columns before
    // the buffer's right edge. Each of them gives an empty inner rect.
    for (Rect area : {Rect{0, 0, 0, 0}, Rect{0, 0, 1, 1}, Rect{0, 0, 2, 2}, Rect{10, 2, 30, 30}}) {
        EXPECT_TRUE(render_block(b, area, Block{}).empty());
    }
}

TEST(Text, SpansFollowEachOtherAndClip) {
    Buffer b({0, 0, 10, 1});
    const Line line = {{"ab", fg(Color::Red)}, {"cdef", Style{}}, {"ghijkl", fg(Color::Green)}};
    // In 7 columns from x = 2, the spans give "ab", "cdef" and then only "g" of the third span.
    // The returned 9 is the column after the last one drawn.
    EXPECT_EQ(render_line(b, {2, 0, 7, 1}, line), 9u);
    EXPECT_EQ(row_text(b, 0), "  abcdefg ");
    EXPECT_EQ(b.cell(3, 0)->style, fg(Color::Red));
    EXPECT_EQ(b.cell(8, 0)->style, fg(Color::Green));
}

// Builds a row whose cells all have a default style, so only the row's own style colours them.
Row text_row(std::vector<std::string> texts, Style style = {}) {
    Row row{{}, style};
    for (auto& t : texts) row.cells.push_back({std::move(t), Style{}});
    return row;
}

TEST(Table, PercentColumnsHeaderAndSelectedRowHighlight) {
    Buffer b({0, 0, 21, 4});
    // Two 50% shares of 21 columns put "Qty" at x = 11, as the expected rows below show.
    Table table{{{50}, {50}},
                text_row({"Name", "Qty"}, fg_bold(Color::Yellow)),
                on(Color::White, Color::Blue, true)};
    TableState state;
    // Index 1 is "beta", drawn on buffer row 2 because the header takes row 0.
    state.selected = 1;
    const std::vector<std::vector<std::string>> rows = {
        {"alpha", "1"}, {"beta", "2"}, {"gamma", "3"}};
    render_table(b, b.area(), table, state, rows.size(),
                 [&](std::size_t i, Row& row) { row = text_row(rows[i], fg(Color::Gray)); });
    EXPECT_EQ(row_text(b, 0), "Name       Qty       ");
    EXPECT_EQ(row_text(b, 1), "alpha      1         ");
    EXPECT_EQ(row_text(b, 2), "beta       2         ");
    EXPECT_EQ(b.cell(0, 0)->style, fg_bold(Color::Yellow));
    EXPECT_EQ(b.cell(0, 1)->style, fg(Color::Gray));
    // The highlight replaces the row's gray style across all 21 cells, the space between the
    // columns included.
    for (std::uint32_t x = 0; x < 21; ++x)
        EXPECT_EQ(b.cell(x, 2)->style, on(Color::White, Color::Blue, true)) << x;
}

TEST(Table, SelectionScrollsIntoViewBothWays) {
    Buffer b({0, 0, 10, 3});  // header + 2 rows
    Table table{{{100}}, text_row({"H"}), Style{}};
    TableState state;
    auto row = [](std::size_t i, Row& built) { built = text_row({std::to_string(i)}); };
    state.selected = 4;
    render_table(b, b.area(), table, state, 6, row);
    // Two rows are visible, so showing row 4 on the last line needs offset 4 − 1 = 3.
    EXPECT_EQ(state.offset, 3u);
    EXPECT_EQ(row_text(b, 1).substr(0, 1), "3");
    EXPECT_EQ(row_text(b, 2).substr(0, 1), "4");
    state.selected = 1;
    b.reset();
    render_table(b, b.area(), table, state, 6, row);
    // A selection above the offset scrolls up until it is the first row shown.
    EXPECT_EQ(state.offset, 1u);
    // A selection past the end is drawn on the last row; no rows means offset 0.
    state.selected = 99;
    render_table(b, b.area(), table, state, 6, row);
    // The selection of 99 is treated as the last row, 5, which needs offset 6 − 2 = 4.
    EXPECT_EQ(state.offset, 4u);
    render_table(b, b.area(), table, state, 0, row);
    EXPECT_EQ(state.offset, 0u);
    // Areas without room for rows draw nothing and do not fail.
    Buffer tiny({0, 0, 0, 0});
    render_table(tiny, tiny.area(), table, state, 6, row);
    Buffer one({0, 0, 10, 1});
    state.selected = 3;
    render_table(one, one.area(), table, state, 6, row);
}

TEST(Table, AGrownAreaScrollsBackAsFarAsTheSelectionNeeds) {
    Table table{{{100}}, text_row({"H"}), Style{}};
    auto row = [](std::size_t i, Row& built) { built = text_row({std::to_string(i)}); };
    struct Case {
        std::optional<std::size_t> selected;
        std::size_t offset_before, offset_after;
    };
    // 30 rows, 2 shown, then 20 shown.
    for (const Case& c : {Case{25, 24, 6}, Case{12, 11, 0}, Case{29, 28, 10},
                          Case{std::nullopt, 24, 0}, Case{3, 2, 2}}) {
        TableState state;
        state.selected = c.selected;
        state.offset = c.offset_before;
        Buffer small({0, 0, 10, 3});
        render_table(small, small.area(), table, state, 30, row);
        // Two visible rows already show the selection at this offset, so the small frame leaves it
        // unchanged.
        EXPECT_EQ(state.offset, c.offset_before);
        Buffer grown({0, 0, 10, 21});
        render_table(grown, grown.area(), table, state, 30, row);
        EXPECT_EQ(state.offset, c.offset_after);
        EXPECT_TRUE(row_text(grown, 1).starts_with(std::to_string(c.offset_after) + " "))
            << row_text(grown, 1);
        EXPECT_NE(row_text(grown, 20).substr(0, 1), " ") << "the last line is blank";
    }
}

TEST(Table, RowsOfAnUnchangedVersionAreCopiedAndAnyChangeRebuildsThem) {
    Table table{{{50}, {50}}, text_row({"Name", "Qty"}), on(Color::White, Color::Blue, true)};
    TableState state;
    std::vector<std::string> names = {"alpha", "beta", "gamma", "delta"};
    std::vector<std::size_t> built;
    const auto row = [&](std::size_t i, Row& r) {
        built.push_back(i);
        r = text_row({names[i], std::to_string(i)}, fg(Color::Gray));
        r.cells[0].style = fg_bold(Color::Green);
    };
    const auto frame = [&](Rect area, std::uint64_t version) {
        Buffer b(area);
        built.clear();
        render_table(b, area, table, state, names.size(), row, version);
        return b;
    };
    const auto same_cells = [](const Buffer& a, const Buffer& b) {
        for (std::uint32_t y = 0; y < a.area().height; ++y) {
            for (std::uint32_t x = 0; x < a.area().width; ++x) {
                if (*a.cell(x, y) != *b.cell(x, y)) return false;
            }
        }
        return true;
    };
    const Rect area{0, 0, 21, 3};
    const Buffer first = frame(area, 1);
    // The area is 3 rows high, a header and two rows, so only rows 0 and 1 are built.
    EXPECT_EQ(built, (std::vector<std::size_t>{0, 1}));
    state.selected = 1;
    const Buffer copied = frame(area, 1);
    // Same version, same width, same rows: both rows are copied from the previous frame, and the
    // callback is not called.
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(row_text(copied, 1), row_text(first, 1));
    EXPECT_EQ(copied.cell(0, 1)->style, fg_bold(Color::Green));
    // The highlight is laid over the copy, not kept with it.
    EXPECT_EQ(copied.cell(0, 2)->style, on(Color::White, Color::Blue, true));
    state.selected.reset();
    // Matching the first frame cell for cell shows that the highlight from the previous frame was
    // not stored with the copied rows.
    EXPECT_TRUE(same_cells(frame(area, 1), first));
    EXPECT_TRUE(built.empty());

    // Scrolling builds only the row that comes into view.
    state.selected = 2;
    EXPECT_EQ(row_text(frame(area, 1), 2).substr(0, 5), "gamma");
    // Selecting row 2 scrolls the offset to 1. Row 1 is reused, and only row 2 is built.
    EXPECT_EQ(built, (std::vector<std::size_t>{2}));
    // A new version or width builds every row shown.
    names[1] = "BETA";
    EXPECT_EQ(row_text(frame(area, 2), 1).substr(0, 4), "BETA");
    EXPECT_EQ(built, (std::vector<std::size_t>{1, 2}));
    frame({0, 0, 31, 3}, 2);
    // The same version at a new width of 31 still rebuilds both shown rows.
    EXPECT_EQ(built, (std::vector<std::size_t>{1, 2}));
    // Rows drawn without a version are built every time.
    Buffer b(area);
    built.clear();
    render_table(b, area, table, state, names.size(), row);
    render_table(b, area, table, state, names.size(), row);
    EXPECT_EQ(built, (std::vector<std::size_t>{1, 2, 1, 2}));
}

TEST(Table, KeptRowsAreLaidOutAgainWhenARowComingIntoViewWidensANumber) {
    // The three columns share 22 columns, and the middle one holds numbers. Row 3's "123456789.0"
    // is much wider than the other quantities.
    Table table{{{30}, {30, true}, {40}}, text_row({"Name", "Qty", "Note"}), Style{}};
    const std::vector<std::string> qty = {"1.0", "2.0", "3.0", "123456789.0"};
    std::vector<std::size_t> built;
    const auto row = [&](std::size_t i, Row& r) {
        built.push_back(i);
        r = text_row({"row" + std::to_string(i), qty[i], "note"});
    };
    const Rect area{0, 0, 22, 4};
    TableState kept;
    Buffer before(area);
    render_table(before, area, table, kept, qty.size(), row, 1);
    kept.selected = 3;
    Buffer after(area);
    built.clear();
    render_table(after, area, table, kept, qty.size(), row, 1);
    // Row 3 is built first. Its wider number changes the column layout, so the kept rows 1 and 2
    // are built again rather than copied.
    EXPECT_EQ(built, (std::vector<std::size_t>{3, 1, 2}));

    TableState fresh;
    fresh.selected = 3;
    Buffer expected(area);
    // The same frame drawn without a version or earlier state is the reference the kept rows must
    // match.
    render_table(expected, area, table, fresh, qty.size(), row);
    for (std::uint32_t y = 0; y < area.height; ++y) {
        EXPECT_EQ(row_text(after, y), row_text(expected, y)) << y;
    }
    EXPECT_NE(row_text(after, 3).find("123456789.0"), std::string::npos) << row_text(after, 3);
}

TEST(Table, RowsWithMarkedCharactersAreBuiltEachFrame) {
    // Their text lives in the buffer of the frame that drew them.
    Table table{{{100}}, text_row({"H"}), Style{}};
    TableState state;
    int builds = 0;
    const auto row = [&](std::size_t, Row& r) {
        ++builds;
        r = text_row({"e\u0301te\u0301"});
    };
    for (int frame = 0; frame < 2; ++frame) {
        Buffer b({0, 0, 8, 2});
        render_table(b, b.area(), table, state, 1, row, 7);
        EXPECT_EQ(row_text(b, 1), "e\u0301te\u0301     ");
    }
    // Each of the two frames built the row even though both used version 7.
    EXPECT_EQ(builds, 2);
}

TEST(Table, ANumberTooWideForItsRowShowsAsAnEllipsisAlone) {
    struct Case {
        std::uint16_t width;
        const char* text;
        bool number;
        const char* shown;
    };
    // One column: nothing else can give it room.
    for (const Case& c : {Case{5, "190.07", true, "…    "}, Case{5, "190.07", false, "190.0"},
                          Case{6, "190.07", true, "190.07"}, Case{1, "190.07", true, "…"},
                          Case{5, "", true, "     "}}) {
        Buffer b({0, 0, c.width, 2});
        Row row;
        row.cells.push_back({c.text, fg_bold(Color::Red)});
        Table table{{{100, c.number}}, text_row({"Price"}), Style{}};
        TableState state;
        render_table(b, b.area(), table, state, 1, [&](std::size_t, Row& built) { built = row; });
        EXPECT_EQ(row_text(b, 1), c.shown) << c.text << " in " << c.width;
        // The ellipsis keeps the style of the cell it stands for.
        EXPECT_EQ(b.cell(0, 1)->style, fg_bold(Color::Red)) << c.text;
        EXPECT_EQ(row_text(b, 0), std::string("Price     ").substr(0, c.width))
            << "a name, cut as text";
    }
}

TEST(ColumnWidths, NumbersTakeRoomFirstAndAreCutOnlyWhenTheRowCannotHoldThem) {
    constexpr bool kNumber = true, kText = false;
    struct Case {
        const char* what;
        std::uint32_t usable;
        std::vector<ColumnNeed> columns;
        std::vector<std::uint32_t> widths;
    };
    // In the second case each 40% share of 20 is 8, leaving 4 columns unshared. The number needs
    // 11, so it takes 3 of the 4, and the text keeps its 8. In the third case the number needs 14,
    // and the text column gives 4 of its 10 to it, keeping 6.
    const std::vector<Case> cases = {
        {"everything fits: the shares", 20, {{50, kText, 3, 4}, {50, kNumber, 6, 3}}, {10, 10}},
        {"a wide number takes the unshared width",
         20,
         {{40, kText, 5, 4}, {40, kNumber, 11, 3}},
         {8, 11}},
        {"then what a text column leaves blank",
         20,
         {{50, kText, 3, 4}, {50, kNumber, 14, 3}},
         {6, 14}},
        {"then a number column's blank, its header included",
         20,
         {{50, kNumber, 3, 10}, {50, kNumber, 14, 3}},
         {6, 14}},
        {"then text columns, the widest first",
         20,
         {{30, kText, 10, 2}, {30, kText, 10, 2}, {40, kNumber, 15, 3}},
         {3, 2, 15}},
        {"down to nothing",
         20,
         {{20, kText, 10, 2}, {20, kNumber, 9, 1}, {60, kNumber, 11, 1}},
         {0, 9, 11}},
        {"numbers that cannot all fit: the first ones whole, the others one column",
         20,
         {{50, kNumber, 12, 1}, {25, kNumber, 9, 1}, {25, kNumber, 6, 1}},
         {12, 1, 6}},
        {"width nobody needs goes to cut texts",
         30,
         {{20, kText, 9, 4}, {20, kText, 3, 9}, {20, kNumber, 5, 1}},
         {9, 9, 6}},
        {"no room at all", 0, {{50, kText, 3, 4}, {50, kNumber, 6, 3}}, {0, 0}},
    };
    // The four stale widths of 7 mean each case also checks that the result is resized to the
    // case's column count and fully overwritten.
    std::vector<std::uint32_t> widths = {7, 7, 7, 7};
    for (const Case& c : cases) {
        column_widths(c.usable, c.columns, widths);
        EXPECT_EQ(widths, c.widths) << c.what;
    }
}

}  // namespace
}  // namespace ostrelin::term
