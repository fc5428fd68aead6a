#include <string>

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

Position position(std::optional<std::string> symbol, std::optional<double> qty) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = qty;
    p.cost = 1500.0;
    return p;
}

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

void put(Screen& screen, const Order& o) { screen.order_map.insert_or_assign(*o.orderId, o); }

TEST(DrawTables, PositionsRowsTitleAndHints) {
    Screen screen;
    Position coded = position(std::nullopt, -3);
    coded.positionKey = PositionKey{std::nullopt, "MSFT.CODE"};
    screen.state.positions = {position("AAPL", 10), position("FLAT", 0), coded,
                              position(std::nullopt, std::nullopt)};
    screen.active_symbol = "AAPL";
    auto b = render(screen, kWidth, kHeight);
    EXPECT_TRUE(row_text(b, kPositionsTop).starts_with("┌ Positions (4) — Tab:switch ─"))
        << row_text(b, kPositionsTop);
    EXPECT_EQ(b.cell(0, kPositionsTop)->style, term::fg(Color::Cyan));
    EXPECT_EQ(style_of(b, kPositionsTop + 1, "Symbol"), term::fg_bold(Color::Yellow));
    EXPECT_NE(find_in_row(b, kPositionsTop + 1, "Cost Basis"), -1);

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
    EXPECT_NE(find_in_row(b, r + 3, "│?"), -1);
    EXPECT_NE(find_in_row(b, r + 3, "0.0"), -1);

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
    put(screen, filled("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"));
    put(screen, filled("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:01:00Z"));
    put(screen, filled("c1", "CLOSING", "SELL", 15, 120, "2025-03-04T15:30:00Z"));
    put(screen, filled("c2", "CLOSING", "SELL", 5, 100, "2025-03-04T15:31:00Z"));
    put(screen, order("w1", "WORKING", "2025-03-04T15:32:00Z", "SELL"));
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
    EXPECT_EQ(style_of(b, c1, "SELL"), term::fg(Color::Gray));
    EXPECT_EQ(style_of(b, c1, "FILLED"), term::fg(Color::Gray));
    EXPECT_EQ(find_in_row(b, c1, "x:cancel"), -1);
    EXPECT_EQ(style_of(b, c2, "-50.00"), term::fg(Color::Red));
    EXPECT_EQ(style_of(b, o1, "BUY"), term::fg(Color::Gray));
    EXPECT_EQ(find_in_row(b, o1, "+"), -1);  // opening orders have no P&L
    EXPECT_NE(find_in_row(b, t1, "--"), -1);
    EXPECT_EQ(style_of(b, t1, "BUY"), term::fg_bold(Color::Green));
}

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

TEST(DrawTables, NumbersTooWideForTheirColumnEndInAnEllipsis) {
    // At 80 columns Qty is 4 cells wide and Limit and Fill are 5.
    Screen screen;
    Order o = order("O1", "NEW", "2025-03-04T15:30:00Z");
    o.instrument = "BRK.B.X";
    o.quantity = 100;
    o.limitPrice = 190.07;
    o.averagePrice = 9.5;
    put(screen, o);
    const auto b = render(screen, 80, kHeight);
    const std::string row = row_text(b, kOrdersTop + 2);
    EXPECT_NE(row.find(" 100… 190.… 9.50 "), std::string::npos) << row;
    // Texts are clipped as before.
    EXPECT_TRUE(row.starts_with("│BRK.B. BUY")) << row;
}

TEST(DrawTables, SelectionKeepsItsHighlightWithoutFocusAndScrollsIntoView) {
    Screen screen;
    for (int i = 0; i < 30; ++i) {
        put(screen,
            order("o" + std::to_string(i), "NEW",
                  "2025-03-04T10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00Z"));
    }
    screen.orders_table.selected = 25;  // the order at 10:04:00, far below the visible rows
    auto b = render(screen, kWidth, kHeight);
    EXPECT_GT(screen.orders_table.offset, 0u);
    const std::uint32_t last_row = kOrdersTop + 12;  // the box's last inner row
    EXPECT_NE(find_in_row(b, last_row, "10:04:00"), -1) << row_text(b, last_row);
    for (std::uint32_t x = 1; x < kWidth - 1; ++x) {
        EXPECT_EQ(b.cell(x, last_row)->style, term::on(Color::White, Color::Blue, true)) << x;
    }
    EXPECT_FALSE(screen.focus_orders);
}

}  // namespace
}  // namespace ostrelin::tui
