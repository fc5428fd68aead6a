#include "orders/realized_pnl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw/detail/format.hpp"
#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {
namespace {

Order fill(std::string id, std::string effect, std::string side, double qty, double price,
           std::string time, std::string status = "FILLED", std::string instrument = "AAPL") {
    Order o;
    o.orderId = std::move(id);
    o.legs = std::vector<OrderLeg>{OrderLeg{}};
    o.legs->front().positionEffect = std::move(effect);
    o.side = std::move(side);
    o.filledQuantity = qty;
    o.averagePrice = price;
    o.transactionTime = std::move(time);
    o.status = std::move(status);
    o.instrument = std::move(instrument);
    return o;
}

// The rows arrive newest first, as the orders table shows them.
std::vector<Order> newest_first(std::vector<Order> orders) {
    std::ranges::stable_sort(orders, compare_orders_newest_first);
    return orders;
}

PnlByOrderKey pnl_of(const std::vector<Order>& rows) {
    std::vector<const Order*> pointers;
    for (const Order& o : rows) pointers.push_back(&o);
    return realized_pnl(pointers);
}

TEST(RealizedPnl, ClosingFillsMatchTheOldestOpeningFillsFirst) {
    const auto pnl = pnl_of(newest_first({
        fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"),
        fill("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:01:00Z"),
        fill("c1", "CLOSING", "SELL", 15, 120, "2025-03-04T14:02:00Z"),
        // The second open fill kept 5 at 110: this close takes them and finds nothing more.
        fill("c2", "CLOSING", "SELL", 8, 100, "2025-03-04T14:03:00Z"),
        fill("c3", "CLOSING", "SELL", 1, 130, "2025-03-04T14:04:00Z"),
    }));
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 250.0);
    EXPECT_DOUBLE_EQ(pnl.at("c2"), -50.0);
    EXPECT_DOUBLE_EQ(pnl.at("c3"), 0.0);
    EXPECT_FALSE(pnl.contains("o1"));
}

TEST(RealizedPnl, ShortCloseCancelledPartialAndRemainderCases) {
    // A closing BUY against a short, opened by a cancelled order's partial fill.
    auto pnl = pnl_of(newest_first({
        fill("o1", "OPENING", "SELL", 3, 100, "2025-03-04T14:00:00Z", "CANCELLED"),
        fill("o2", "OPENING", "SELL", 2, 100, "2025-03-04T14:00:30Z"),
        fill("c1", "CLOSING", "BUY", 5, 90, "2025-03-04T14:01:00Z"),
    }));
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 50.0);

    // 0.00005 left of an open fill is dropped, so the next close gets 0 from it.
    pnl = pnl_of(newest_first({
        fill("o1", "OPENING", "BUY", 1.00005, 100, "2025-03-04T14:00:00Z"),
        fill("c1", "CLOSING", "SELL", 1, 101, "2025-03-04T14:01:00Z"),
        fill("c2", "CLOSING", "SELL", 1, 105, "2025-03-04T14:02:00Z"),
    }));
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 1.0);
    EXPECT_DOUBLE_EQ(pnl.at("c2"), 0.0);
}

TEST(RealizedPnl, OrdersThatNeverGetAValue) {
    Order no_legs = fill("c0", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    no_legs.legs.reset();
    Order empty_chain = fill("c1", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    empty_chain.orderChainId = "";
    Order no_price = fill("c3", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    no_price.averagePrice.reset();
    const auto pnl = pnl_of(newest_first({
        fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"),
        fill("o2", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z",
             "WORKING"),  // not finished: no open fill
        no_legs,
        empty_chain,
        no_price,
        fill("c2", "CLOSING", "SELL", 5, 120, "2025-03-04T14:06:00Z", "WORKING"),
        fill("c4", "CLOSING", "SELL", 0, 120, "2025-03-04T14:07:00Z"),
        fill("c5", "CLOSING", "SELL", 5, 120, "2025-03-04T14:08:00Z", "FILLED", "MSFT"),
    }));
    EXPECT_TRUE(pnl.empty());
    // A chain id, when present, is the key.
    Order chained = fill("c6", "CLOSING", "SELL", 5, 120, "2025-03-04T14:09:00Z");
    chained.orderChainId = "chain-6";
    const auto keyed =
        pnl_of({chained, fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z")});
    EXPECT_DOUBLE_EQ(keyed.at("chain-6"), 100.0);
}

TEST(RealizedPnl, TheBookViewFollowsEveryChangeOfTheBook) {
    OrderBook book;
    RealizedPnlView view;
    book.merge({fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z")});
    EXPECT_TRUE(view.of(book).empty());
    book.merge({fill("c1", "CLOSING", "SELL", 10, 105, "2025-03-04T14:01:00Z", "WORKING")});
    EXPECT_TRUE(view.of(book).empty());
    book.merge({fill("c1", "CLOSING", "SELL", 10, 105, "2025-03-04T14:01:00Z")});
    EXPECT_DOUBLE_EQ(view.of(book).at("c1"), 50.0);
    book = OrderBook{{"c1", fill("c1", "CLOSING", "SELL", 10, 105, "2025-03-04T14:01:00Z")}};
    EXPECT_TRUE(view.of(book).empty()) << "a book put in place of another is seen as new";
}

// The view works out again only the instruments that changed; after every change
// it must hold exactly what the whole book's rows give.
TEST(RealizedPnl, TheBookViewMatchesTheWholeBookAfterEveryChange) {
    std::mt19937 random(11);
    const auto pick = [&](auto options) { return options[random() % options.size()]; };
    const std::vector<std::optional<std::string>> instruments = {"AAPL", "MSFT", "TSLA", "",
                                                                 std::nullopt};
    OrderBook book;
    RealizedPnlView view;
    for (int step = 0; step < 400; ++step) {
        const std::string id = "o" + std::to_string(random() % 40);
        Order o =
            fill(id, pick(std::vector<std::string>{"OPENING", "CLOSING"}),
                 pick(std::vector<std::string>{"BUY", "SELL"}), 1 + random() % 20,
                 90 + random() % 20, "2025-03-04T14:0" + std::to_string(random() % 6) + ":00Z",
                 pick(std::vector<std::string>{"FILLED", "WORKING", "CANCELLED"}));
        o.instrument = pick(instruments);
        if (random() % 8 == 0) o.orderChainId = "chain" + std::to_string(random() % 5);
        if (step % 100 == 99) {
            book.clear();
        } else if (random() % 10 == 0) {
            // Stored under another key than its own: two instruments may then both
            // give a value under one order key.
            book.insert_or_assign("x" + id, o);
        } else {
            book.merge({o});
        }
        std::vector<const Order*> rows;
        for (std::size_t i = 0; i < book.size(); ++i) rows.push_back(&book.row(i));
        ASSERT_EQ(view.of(book), realized_pnl(rows)) << "step " << step;
    }
}

TEST(OrderSort, NewestFirstWithTimelessOrdersLast) {
    Order a, b, c;
    a.transactionTime = "2025-03-04T14:00:00Z";
    b.issueTime = "2025-03-04T09:30:00Z";
    c.orderId = "none";
    std::vector<Order> rows = {c, b, a};
    std::ranges::stable_sort(rows, compare_orders_newest_first);
    EXPECT_EQ(rows, (std::vector<Order>{a, b, c}));
    std::ranges::stable_sort(rows, compare_orders_oldest_first);
    EXPECT_EQ(rows, (std::vector<Order>{c, b, a}));
}

TEST(Format, PricesAndPnlTexts) {
    EXPECT_EQ(fmt_price(std::nullopt), "--");
    EXPECT_EQ(fmt_price(12.345), "12.35");
    EXPECT_EQ(fmt_price(-3.0), "-3.00");
    struct Case {
        std::optional<double> v;
        const char* text;
        term::Color color;
    };
    for (const Case& c :
         {Case{-0.5, "-0.50", term::Color::Red}, Case{0.0, "0.00", term::Color::Green},
          Case{1234.5, "1234.50", term::Color::Green},
          Case{std::nullopt, "--", term::Color::DarkGray},
          Case{std::numeric_limits<double>::quiet_NaN(), "NaN", term::Color::Red}}) {
        const PnlSpan s = pnl_span(c.v);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.color, c.color) << c.text;
    }
}

}  // namespace
}  // namespace ostrelin::tui
