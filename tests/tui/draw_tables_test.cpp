/*
 * Tests for the positions and orders tables drawn by render. Each test builds a Screen from small
 * Position and Order helpers and renders it, by default into a 100x30 buffer. It then checks row
 * text, cell styles and word lists at rows counted from each box's top border. The tests cover
 * titles and focus hints, value styles, and realized P&L of closing fills against opening fills.
 * They also cover amounts that are no number, time text cutting, and whole numbers at every width.
 * The last two cover selection scrolling and whether a kept screen redraws to the same frame as a
 * fresh one after one input changes.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tui/draw_fixture.hpp"

namespace ostrelin::tui {
namespace {

using namespace ostrelin::testing;
using term::Color;
using term::Style;

// A 100x30 frame: positions box rows 6-14 (header row 7), orders box rows 15-28 (header row 16).
constexpr std::uint16_t kWidth = 100;
constexpr std::uint16_t kHeight = 30;
constexpr std::uint32_t kPositionsTop = 6;
constexpr std::uint32_t kOrdersTop = 15;

// Cost is fixed at 1500, so every position row shows "1500.00" in white. Either symbol or quantity
// may be left empty, so a test can see how a missing value is drawn.
Position position(std::optional<std::string> symbol, std::optional<double> qty) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = qty;
    p.cost = 1500.0;
    return p;
}

// The quantity is -10, so the "10.0" the table shows proves the absolute value is drawn. The limit
// of 100 shows as "100.00" in the Limit column.
Order order(std::string id, std::string status, std::optional<std::string> time,
            std::string side = "BUY") {
    Order o;
    o.orderId = std::move(id);
    o.instrument = "AAPL";
    o.side = std::move(side);
    o.type = "LIMIT";
    o.quantity = -10;
    o.limitPrice = 100;
    o.status = std::move(status);
    o.transactionTime = std::move(time);
    return o;
}

// The single leg carries the position effect that realized P&L reads. The quantity is set to the
// fill quantity, replacing the helper's -10.
Order filled(std::string id, std::string effect, std::string side, double qty, double price,
             std::string time) {
    Order o = order(std::move(id), "FILLED", std::move(time), std::move(side));
    o.legs = std::vector<OrderLeg>{OrderLeg{}};
    o.legs->front().positionEffect = std::move(effect);
    o.filledQuantity = qty;
    o.averagePrice = price;
    o.quantity = qty;
    return o;
}

// Keyed by the dereferenced orderId, so orderId must be set. insert_or_assign replaces an entry of
// the same id, which is what change_order relies on.
void put(Screen& screen, const Order& o) { screen.order_map.insert_or_assign(*o.orderId, o); }

// Positions has focus by default. The focused box alone gets the "Tab:switch" hint and a cyan
// border, and its non-flat rows get the "x:close" hint.
TEST(DrawTables, PositionsRowsTitleAndHints) {
    Screen screen;
    Position coded = position(std::nullopt, -3);
    // With no symbol, the row falls back to the key's position code.
    coded.positionKey = PositionKey{std::nullopt, "MSFT.CODE"};
    screen.state.positions = {position("AAPL", 10), position("FLAT", 0), coded,
                              position(std::nullopt, std::nullopt)};
    // The active symbol's row draws its symbol in bold cyan; every other symbol is bold white.
    screen.active_symbol = "AAPL";
    auto b = render(screen, kWidth, kHeight);
    EXPECT_TRUE(row_text(b, kPositionsTop).starts_with("┌ Positions (4) — Tab:switch ─"))
        << row_text(b, kPositionsTop);
    EXPECT_EQ(b.cell(0, kPositionsTop)->style, term::fg(Color::Cyan));
    EXPECT_EQ(style_of(b, kPositionsTop + 1, "Symbol"), term::fg_bold(Color::Yellow));
    EXPECT_NE(find_in_row(b, kPositionsTop + 1, "Cost Basis"), -1);

    // The first data row, below the title border and the header row.
    const std::uint32_t r = kPositionsTop + 2;
    EXPECT_NE(find_in_row(b, r, "x:close"), -1);
    EXPECT_EQ(style_of(b, r, "AAPL"), term::fg_bold(Color::Cyan));
    EXPECT_EQ(style_of(b, r, "10.0"), term::fg_bold(Color::Green));
    EXPECT_EQ(style_of(b, r, "1500.00"), term::fg(Color::White));
    EXPECT_EQ(style_of(b, r, "--"), term::fg(Color::White));
    EXPECT_EQ(style_of(b, r, "x:close"), term::fg(Color::Gray));
    // A flat position has no hint and shows 0.0 in green.
    EXPECT_EQ(find_in_row(b, r + 1, "x:close"), -1);
    EXPECT_EQ(style_of(b, r + 1, "0.0"), term::fg_bold(Color::Green));
    EXPECT_EQ(style_of(b, r + 1, "FLAT"), term::fg_bold(Color::White));
    EXPECT_EQ(style_of(b, r + 2, "MSFT.CODE"), term::fg_bold(Color::White));
    EXPECT_EQ(style_of(b, r + 2, "-3.0"), term::fg_bold(Color::Red));
    // With neither symbol nor key, "?" stands right after the left border.
    EXPECT_NE(find_in_row(b, r + 3, "│?"), -1);
    EXPECT_NE(find_in_row(b, r + 3, "0.0"), -1);

    // Moving focus to orders moves the hint, the cyan border and the close hints off the positions
    // box.
    screen.focus_orders = true;
    b = render(screen, kWidth, kHeight);
    EXPECT_TRUE(row_text(b, kPositionsTop).starts_with("┌ Positions (4) ───"))
        << row_text(b, kPositionsTop);
    EXPECT_EQ(b.cell(0, kPositionsTop)->style, term::fg(Color::Gray));
    EXPECT_EQ(find_in_row(b, r, "x:close"), -1);
    EXPECT_TRUE(row_text(b, kOrdersTop).starts_with("┌ Orders (0) — Tab:switch ─"))
        << row_text(b, kOrdersTop);
}

TEST(DrawTables, OrderRowsTextsStylesAndRealizedPnl) {
    Screen screen;
    screen.focus_orders = true;
    // Closing fills are matched against earlier opening fills in order. c1 sells 15 @120: 10 from
    // o1 gain (120-100)*10=200 and 5 from o2 gain (120-110)*5=50, so +250. c2 sells 5 @100 against
    // o2's remaining 5: (100-110)*5=-50.
    put(screen, filled("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"));
    put(screen, filled("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:01:00Z"));
    put(screen, filled("c1", "CLOSING", "SELL", 15, 120, "2025-03-04T15:30:00Z"));
    put(screen, filled("c2", "CLOSING", "SELL", 5, 100, "2025-03-04T15:31:00Z"));
    // Working, so it shows a cancel hint and, as the newest, the first row.
    put(screen, order("w1", "WORKING", "2025-03-04T15:32:00Z", "SELL"));
    // Having no time, it sorts after every timed order and shows "--".
    Order timeless = order("t1", "NEW", std::nullopt);
    put(screen, timeless);
    const auto b = render(screen, kWidth, kHeight);
    EXPECT_TRUE(row_text(b, kOrdersTop).starts_with("┌ Orders (6) — Tab:switch ─"))
        << row_text(b, kOrdersTop);
    const std::uint32_t header = kOrdersTop + 1;
    for (const char* h :
         {"Symbol", "Side", "Type", "Qty", "Limit", "Fill", "P&L", "Status", "Time"}) {
        EXPECT_NE(find_in_row(b, header, h), -1) << h;
    }
    // Newest first: w1, c2, c1, o2, o1, then the order without a time.
    const std::uint32_t w1 = header + 1, c2 = header + 2, c1 = header + 3, o1 = header + 5,
                        t1 = header + 6;
    EXPECT_NE(find_in_row(b, w1, "15:32:00"), -1);
    EXPECT_NE(find_in_row(b, w1, "x:cancel"), -1);
    EXPECT_NE(find_in_row(b, w1, "10.0"), -1);  // absolute quantity
    EXPECT_EQ(style_of(b, w1, "SELL"), term::fg_bold(Color::Red));
    EXPECT_EQ(style_of(b, w1, "WORKING"), term::fg(Color::Cyan));
    EXPECT_EQ(style_of(b, w1, "LIMIT"), term::fg(Color::White));
    EXPECT_EQ(style_of(b, w1, "x:cancel"), term::fg(Color::Gray));

    EXPECT_NE(find_in_row(b, c1, "15:30:00"), -1);
    EXPECT_EQ(style_of(b, c1, "+250.00"), term::fg(Color::Green));
    // On a filled row, side and status are drawn gray.
    EXPECT_EQ(style_of(b, c1, "SELL"), term::fg(Color::Gray));
    EXPECT_EQ(style_of(b, c1, "FILLED"), term::fg(Color::Gray));
    EXPECT_EQ(find_in_row(b, c1, "x:cancel"), -1);
    EXPECT_EQ(style_of(b, c2, "-50.00"), term::fg(Color::Red));
    EXPECT_EQ(style_of(b, o1, "BUY"), term::fg(Color::Gray));
    EXPECT_EQ(find_in_row(b, o1, "+"), -1);  // opening orders have no P&L
    EXPECT_NE(find_in_row(b, t1, "--"), -1);
    EXPECT_EQ(style_of(b, t1, "BUY"), term::fg_bold(Color::Green));
}

// The blank-separated words of a table row, borders dropped.
std::vector<std::string> words(std::string row) {
    // "│" is three bytes in UTF-8, so replacing three bytes swaps the whole border for a blank.
    for (std::size_t at; (at = row.find("│")) != std::string::npos;) row.replace(at, 3, " ");
    std::vector<std::string> out;
    std::string word;
    // The appended blank flushes the row's last word.
    for (const char c : row + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    return out;
}

// A position of NaN quantity is listed, its quantity "--"; no cell shows an
// amount for NaN, an infinity or ±DBL_MAX.
TEST(DrawTables, ValuesThatAreNoAmountShowAsDashes) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Screen screen;
    // NaN quantity, DBL_MAX cost and negative infinite cost basis each have to show as "--". The
    // row keeps its x:close hint, so NaN is not taken for flat.
    Position unknown = position("AAPL", nan);
    unknown.cost = kMax;
    unknown.costBasis = -std::numeric_limits<double>::infinity();
    screen.state.positions = {unknown};
    // An opening fill with NaN price, which c1 is matched against.
    put(screen, filled("o1", "OPENING", "BUY", 10, nan, "2025-03-04T14:00:00Z"));
    put(screen, filled("c1", "CLOSING", "SELL", 10, 120, "2025-03-04T15:30:00Z"));
    Order working = order("w1", "WORKING", "2025-03-04T15:31:00Z");
    working.quantity = nan;
    // -DBL_MAX as limit, with NaN quantity and no fill, gives three dashes in the w1 row.
    working.limitPrice = -kMax;
    put(screen, working);
    const auto b = render(screen, kWidth, kHeight);

    const std::uint32_t p = kPositionsTop + 2;
    EXPECT_EQ(words(row_text(b, p)),
              (std::vector<std::string>{"AAPL", "--", "--", "--", "x:close"}))
        << row_text(b, p);
    // The first "--" in the row is the quantity, styled bold red.
    EXPECT_EQ(style_of(b, p, "--"), term::fg_bold(Color::Red));
    const std::uint32_t w1 = kOrdersTop + 2, c1 = kOrdersTop + 3;
    EXPECT_EQ(words(row_text(b, w1)), (std::vector<std::string>{"AAPL", "BUY", "LIMIT", "--", "--",
                                                                "--", "WORKING", "15:31:00"}))
        << row_text(b, w1);
    // The closing fill matched against an opening fill of NaN price.
    EXPECT_EQ(words(row_text(b, c1)),
              (std::vector<std::string>{"AAPL", "SELL", "LIMIT", "10.0", "100.00", "120.00", "--",
                                        "FILLED", "15:30:00"}))
        << row_text(b, c1);
    // The only dash in c1 is its P&L, drawn gray like the row's other cells rather than green or
    // red.
    EXPECT_EQ(b.cell(static_cast<std::uint32_t>(find_in_row(b, c1, "-- ")), c1)->style,
              term::fg(Color::Gray));
}

// Transaction time is shown when present, otherwise issue time, with fractional seconds dropped. A
// short text is kept whole. The last case puts non-ASCII bytes inside the date, and the row must
// contain the given text instead of a clock time.
TEST(DrawTables, TimeTextsAreCutSafely) {
    struct Case {
        std::optional<std::string> transaction, issue;
        const char* shown;
    };
    for (const Case& c : {Case{"2025-03-04T15:30:00Z", std::nullopt, "15:30:00"},
                          Case{std::nullopt, "2025-03-04T09:30:00.123Z", "09:30:00"},
                          Case{"15:30", std::nullopt, "15:30"},
                          Case{"2025-03-04\xc3\xa9T15:30:00Z", std::nullopt, "\xef\xbf\xbd"}}) {
        Screen screen;
        Order o = order("a", "NEW", c.transaction);
        o.issueTime = c.issue;
        put(screen, o);
        const auto b = render(screen, kWidth, kHeight);
        EXPECT_NE(find_in_row(b, kOrdersTop + 2, c.shown), -1) << row_text(b, kOrdersTop + 2);
    }
}

// c1's P&L is (11111.11-12345.67)*100 = -123456.00, the widest number at ten characters.
TEST(DrawTables, NumbersAreWholeAtEveryWidthTheRowCanHoldThem) {
    Screen screen;
    put(screen, filled("o1", "OPENING", "BUY", 1000, 12345.67, "2025-03-04T14:00:00Z"));
    put(screen, filled("c1", "CLOSING", "SELL", 100, 11111.11, "2025-03-04T15:30:00Z"));
    Order working = order("w1", "WORKING", "2025-03-04T15:31:00Z");
    working.quantity = 12.5;
    working.limitPrice = 180.05;
    put(screen, working);
    // Rows newest first: w1, c1, o1; the numbers each shows, in column order.
    const std::vector<std::vector<std::string>> numbers = {
        {"12.5", "180.05", "--", ""},
        {"100.0", "100.00", "11111.11", "-123456.00"},
        {"1000.0", "100.00", "12345.67", ""}};
    // Render at every width from 40 to 200 columns.
    for (std::uint16_t width = 40; width <= 200; ++width) {
        const auto b = render(screen, width, kHeight);
        // Ten columns, nine gaps, two borders.
        const std::size_t room = width - 2u - 9u;
        // The widest entries per column are 6, 6, 8 and 10, summing to 30. So every number fits
        // from width 41 (room 30), and width 40 (room 29) is the one width left unchecked.
        std::size_t widest[4] = {};
        for (const auto& row : numbers) {
            for (std::size_t c = 0; c < 4; ++c) widest[c] = std::max(widest[c], row[c].size());
        }
        const bool all_fit = widest[0] + widest[1] + widest[2] + widest[3] <= room;
        for (std::size_t r = 0; r < numbers.size(); ++r) {
            const std::string row = row_text(b, kOrdersTop + 2 + r);
            const std::vector<std::string> shown = words(row);
            for (const std::string& word : shown) {
                // An ellipsis may only stand as a word of its own, never after the leading digits
                // of a cut number.
                EXPECT_TRUE(word.find("…") == std::string::npos || word == "…")
                    << "a number cut to its first digits at " << width << ": " << row;
            }
            for (const std::string& number : numbers[r]) {
                // Empty entries mark columns where the row has no number.
                if (number.empty() || !all_fit) continue;
                EXPECT_NE(std::ranges::find(shown, number), shown.end())
                    << number << " not whole at " << width << ": " << row;
            }
        }
    }
    // At 80 columns the width the shares leave over holds every number, and
    // what is left of it the texts.
    const auto b = render(screen, 80, kHeight);
    // The exact c1 row at 80 columns, spaces included.
    EXPECT_EQ(row_text(b, kOrdersTop + 3),
              "│AAPL   SELL LIMIT 100.0  100.00 11111.11 -123456.00 FILLED   15:30:00         │");
}

TEST(DrawTables, SelectionKeepsItsHighlightWithoutFocusAndScrollsIntoView) {
    Screen screen;
    // Orders at 10:00 through 10:29; newest first, list index i holds minute 29-i.
    for (int i = 0; i < 30; ++i) {
        put(screen,
            order("o" + std::to_string(i), "NEW",
                  "2025-03-04T10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00Z"));
    }
    // Index 25 is minute 4.
    screen.orders_table.selected = 25;  // the order at 10:04:00, far below the visible rows
    auto b = render(screen, kWidth, kHeight);
    // render moves the table's offset so that the selection is in view.
    EXPECT_GT(screen.orders_table.offset, 0u);
    // Row 16 is the header and 28 the bottom border, so rows 17-27 hold eleven orders.
    const std::uint32_t last_row = kOrdersTop + 12;  // the box's last inner row
    EXPECT_NE(find_in_row(b, last_row, "10:04:00"), -1) << row_text(b, last_row);
    // The whole inner width takes the selection style even though orders lack focus.
    for (std::uint32_t x = 1; x < kWidth - 1; ++x) {
        EXPECT_EQ(b.cell(x, last_row)->style, term::on(Color::White, Color::Blue, true)) << x;
    }
    EXPECT_FALSE(screen.focus_orders);
}

// The screen the next test changes one input of at a time: two positions and
// three orders, the closing one with a realized P&L.
void fill_tables(Screen& screen) {
    Position coded = position(std::nullopt, -3);
    coded.positionKey = PositionKey{std::nullopt, "MSFT.CODE"};
    // A cost basis, so changing it alters a drawn cell.
    coded.costBasis = 20.5;
    screen.state.positions = {position("AAPL", 10), coded};
    put(screen, filled("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"));
    put(screen, filled("c1", "CLOSING", "SELL", 10, 120, "2025-03-04T15:30:00Z"));
    // Without a transaction time, w1 shows its issue time, which the "order issue time" case
    // changes.
    Order timeless = order("w1", "WORKING", std::nullopt);
    timeless.issueTime = "2025-03-04T09:00:00Z";
    put(screen, timeless);
    screen.active_symbol = "AAPL";
}

void change_order(Screen& screen, const std::string& key, void (*change)(Order&)) {
    // at() throws if the key is missing. The copy is changed and then put back under the same id.
    Order o = screen.order_map.at(key);
    change(o);
    put(screen, o);
}

// Compares every cell over a's area, so b must be at least as large.
bool same_frame(const term::Buffer& a, const term::Buffer& b) {
    for (std::uint32_t y = 0; y < a.area().height; ++y) {
        for (std::uint32_t x = 0; x < a.area().width; ++x) {
            if (*a.cell(x, y) != *b.cell(x, y)) return false;
        }
    }
    return true;
}

// Rows the tables keep from frame to frame must still show every change: a
// frame drawn after one input changed is the frame a fresh screen draws.
TEST(DrawTables, EachInputACellReadsReachesItsRowOnTheNextFrame) {
    struct Case {
        const char* input;
        void (*change)(Screen&);
    };
    const Case cases[] = {
        {"order instrument",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.instrument = "MSFT"; }); }},
        {"order side", [](Screen& s) { change_order(s, "w1", [](Order& o) { o.side = "SELL"; }); }},
        {"order type",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.type = "MARKET"; }); }},
        {"order quantity",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.quantity = 250; }); }},
        {"order limit",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.limitPrice = 181.25; }); }},
        {"order fill",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.averagePrice = 99.5; }); }},
        {"order status",
         [](Screen& s) { change_order(s, "w1", [](Order& o) { o.status = "FILLED"; }); }},
        {"order transaction time",
         [](Screen& s) {
             // c1 has a transaction time, so changing it changes the shown time.
             change_order(s, "c1", [](Order& o) { o.transactionTime = "2025-03-04T15:45:00Z"; });
         }},
        {"order issue time",
         [](Screen& s) {
             change_order(s, "w1", [](Order& o) { o.issueTime = "2025-03-04T09:05:00Z"; });
         }},
        {"realized P&L",
         [](Screen& s) { change_order(s, "o1", [](Order& o) { o.averagePrice = 90; }); }},
        {"focus", [](Screen& s) { s.focus_orders = !s.focus_orders; }},
        {"position symbol", [](Screen& s) { s.state.positions[0].symbol = "TSLA"; }},
        {"position code",
         [](Screen& s) { s.state.positions[1].positionKey->positionCode = "IBM.CODE"; }},
        {"position quantity", [](Screen& s) { s.state.positions[0].quantity = -4; }},
        {"position cost", [](Screen& s) { s.state.positions[0].cost = 1234.5; }},
        {"position cost basis", [](Screen& s) { s.state.positions[1].costBasis = 21.75; }},
        {"active symbol", [](Screen& s) { s.active_symbol = "MSFT.CODE"; }},
    };
    for (const Case& c : cases) {
        // Each change is tried with either box focused, so rows drawn with and without focus are
        // both covered.
        for (const bool orders_focused : {false, true}) {
            Screen kept;
            fill_tables(kept);
            kept.focus_orders = orders_focused;
            // This frame is drawn before the change, so whatever the tables keep between frames is
            // filled first.
            const auto before = render(kept, kWidth, kHeight);
            c.change(kept);
            const auto after = render(kept, kWidth, kHeight);

            Screen fresh;
            fill_tables(fresh);
            fresh.focus_orders = orders_focused;
            c.change(fresh);
            const auto expected = render(fresh, kWidth, kHeight);
            // Guards the case itself: a change that alters nothing on screen would make the next
            // check pass trivially.
            EXPECT_FALSE(same_frame(before, expected)) << c.input << " changes nothing shown";
            // The kept screen must draw exactly what a fresh screen with the same inputs draws.
            EXPECT_TRUE(same_frame(after, expected)) << c.input << " did not reach its row";
        }
    }
}

}  // namespace
}  // namespace ostrelin::tui
