// The order book's realized P&L, kept up to date as orders change, against the
// whole-day computation done from scratch over the book's rows.

#include "orders/realized_pnl.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "draw/detail/format.hpp"
#include "orders/detail/order_sort.hpp"
#include "orders/order_book.hpp"

namespace ostrelin::tui {
namespace {

using PnlByKey = std::unordered_map<std::string, double>;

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

// Empty when the order names none; read without a copy.
std::string_view effect_of(const Order& o) {
    if (!o.legs || o.legs->empty()) return {};
    const std::optional<std::string>& effect = o.legs->front().positionEffect;
    return effect ? std::string_view(*effect) : std::string_view();
}

bool finished(const Order& o) { return o.status && is_finished_status(*o.status); }

bool digits_only(const std::string& key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> ms_of(const Order& o) {
    if (o.transactionTime) return o.lastFillTime ? o.lastFillTime : o.modifiedTime;
    if (o.issueTime) return o.createdTime;
    return std::nullopt;
}

// A row with what first in, first out orders it by, read once per row
// rather than at each comparison of the sort.
struct Matched {
    std::string_view time;
    std::optional<std::int64_t> ms;
    const std::string* key;
    std::optional<unsigned long long> number;
    const Order* order;
};

Matched matched(const Order* o) {
    const std::string& key = order_key(*o).value();
    return {order_sort_key(*o), ms_of(*o), &key,
            digits_only(key) ? std::optional(std::stoull(key)) : std::nullopt, o};
}

// First in, first out: the earlier time text, then (within a second) the
// earlier milliseconds, then the older key: numbers as numbers, other keys
// shorter first, then by bytes.
bool matched_before(const Matched& a, const Matched& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.ms != b.ms) return a.ms < b.ms;
    if (a.number && b.number) return *a.number < *b.number;
    if (a.key->size() != b.key->size()) return a.key->size() < b.key->size();
    return *a.key < *b.key;
}

// The day's matching done in one go over the book's rows: every opening fill
// oldest first, then each closing order oldest first takes from the front of
// its instrument's fills.
PnlByKey whole_book_pnl(const std::vector<const Order*>& book_rows) {
    std::vector<Matched> keyed;
    keyed.reserve(book_rows.size());
    for (const Order* o : book_rows) keyed.push_back(matched(o));
    std::ranges::sort(keyed, matched_before);
    std::vector<const Order*> rows;
    rows.reserve(keyed.size());
    for (const Matched& m : keyed) rows.push_back(m.order);
    struct Open {
        double price, quantity;
    };
    std::unordered_map<std::string, std::deque<Open>> open;
    for (const Order* o : rows) {
        if (effect_of(*o) != "OPENING" || !finished(*o) || !o->averagePrice || !o->filledQuantity ||
            *o->filledQuantity == 0 || std::isnan(*o->filledQuantity) || !o->instrument) {
            continue;
        }
        open[*o->instrument].push_back({*o->averagePrice, std::fabs(*o->filledQuantity)});
    }
    PnlByKey pnl;
    for (const Order* o : rows) {
        if (effect_of(*o) != "CLOSING" || !finished(*o) || !o->averagePrice) continue;
        double remaining = o->filledQuantity ? std::fabs(*o->filledQuantity) : 0.0;
        if (remaining <= 0) continue;
        const std::optional<std::string>& key = order_key(*o);
        if (!key || key->empty() || open.empty()) continue;
        const auto fills = open.find(o->instrument.value_or(""));
        if (fills == open.end()) continue;
        double sum = 0;
        while (remaining > 0 && !fills->second.empty()) {
            Open& f = fills->second.front();
            const double take = std::min(remaining, f.quantity);
            sum +=
                (o->side == "BUY" ? f.price - *o->averagePrice : *o->averagePrice - f.price) * take;
            f.quantity -= take;
            remaining -= take;
            if (f.quantity < 0.0001) fills->second.pop_front();
        }
        pnl[*key] = sum;
    }
    return pnl;
}

std::vector<const Order*> rows_of(const OrderBook& book) {
    std::vector<const Order*> rows;
    for (std::size_t i = 0; i < book.size(); ++i) rows.push_back(&book.row(i));
    return rows;
}

// What the orders table shows in its P&L column, by order key.
PnlByKey book_pnl(const OrderBook& book) {
    PnlByKey pnl;
    for (std::size_t i = 0; i < book.size(); ++i) {
        if (const std::optional<double> value = book.row_pnl(i))
            pnl[*order_key(book.row(i))] = *value;
    }
    return pnl;
}

PnlByKey pnl_of(std::vector<Order> orders) {
    OrderBook book;
    book.merge(std::move(orders));
    EXPECT_EQ(book_pnl(book), whole_book_pnl(rows_of(book)));
    return book_pnl(book);
}

TEST(RealizedPnl, ClosingFillsMatchTheOldestOpeningFillsFirst) {
    const auto pnl = pnl_of({
        fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"),
        fill("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:01:00Z"),
        fill("c1", "CLOSING", "SELL", 15, 120, "2025-03-04T14:02:00Z"),
        // The second open fill kept 5 at 110: this close takes them and finds nothing more.
        fill("c2", "CLOSING", "SELL", 8, 100, "2025-03-04T14:03:00Z"),
        fill("c3", "CLOSING", "SELL", 1, 130, "2025-03-04T14:04:00Z"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 250.0);
    EXPECT_DOUBLE_EQ(pnl.at("c2"), -50.0);
    EXPECT_DOUBLE_EQ(pnl.at("c3"), 0.0);
    EXPECT_FALSE(pnl.contains("o1"));
}

TEST(RealizedPnl, ShortCloseCancelledPartialAndRemainderCases) {
    // A closing BUY against a short, opened by a cancelled order's partial fill.
    auto pnl = pnl_of({
        fill("o1", "OPENING", "SELL", 3, 100, "2025-03-04T14:00:00Z", "CANCELLED"),
        fill("o2", "OPENING", "SELL", 2, 100, "2025-03-04T14:00:30Z"),
        fill("c1", "CLOSING", "BUY", 5, 90, "2025-03-04T14:01:00Z"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 50.0);

    // 0.00005 left of an open fill is dropped, so the next close gets 0 from it.
    pnl = pnl_of({
        fill("o1", "OPENING", "BUY", 1.00005, 100, "2025-03-04T14:00:00Z"),
        fill("c1", "CLOSING", "SELL", 1, 101, "2025-03-04T14:01:00Z"),
        fill("c2", "CLOSING", "SELL", 1, 105, "2025-03-04T14:02:00Z"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 1.0);
    EXPECT_DOUBLE_EQ(pnl.at("c2"), 0.0);

    // Quantities no sum holds exactly: an endless fill, a NaN close.
    pnl = pnl_of({
        fill("o1", "OPENING", "BUY", std::numeric_limits<double>::infinity(), 100,
             "2025-03-04T14:00:00Z"),
        fill("c1", "CLOSING", "SELL", 5, 110, "2025-03-04T14:01:00Z"),
        fill("c2", "CLOSING", "SELL", std::numeric_limits<double>::quiet_NaN(), 120,
             "2025-03-04T14:02:00Z"),
        fill("c3", "CLOSING", "SELL", 2, 90, "2025-03-04T14:03:00Z"),
    });
    EXPECT_DOUBLE_EQ(pnl.at("c1"), 50.0);
    EXPECT_DOUBLE_EQ(pnl.at("c2"), 0.0);
    EXPECT_DOUBLE_EQ(pnl.at("c3"), -20.0);
}

TEST(RealizedPnl, OrdersThatNeverGetAValue) {
    Order no_legs = fill("c0", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    no_legs.legs.reset();
    Order empty_chain = fill("c1", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    empty_chain.orderChainId = "";
    Order no_price = fill("c3", "CLOSING", "SELL", 5, 120, "2025-03-04T14:05:00Z");
    no_price.averagePrice.reset();
    OrderBook book;
    book.merge({
        fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"),
        fill("o2", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z",
             "WORKING"),  // not finished: no open fill
        no_legs,
        no_price,
        fill("c2", "CLOSING", "SELL", 5, 120, "2025-03-04T14:06:00Z", "WORKING"),
        fill("c4", "CLOSING", "SELL", 0, 120, "2025-03-04T14:07:00Z"),
        fill("c5", "CLOSING", "SELL", 5, 120, "2025-03-04T14:08:00Z", "FILLED", "MSFT"),
    });
    EXPECT_TRUE(book_pnl(book).empty());
    // The table keys its rows by order key, so an empty chain id leaves the order out;
    // stored under another key it still has no P&L.
    book.insert_or_assign("c1", empty_chain);
    EXPECT_TRUE(book_pnl(book).empty());
    // A chain id, when present, is the key.
    Order chained = fill("c6", "CLOSING", "SELL", 5, 120, "2025-03-04T14:09:00Z");
    chained.orderChainId = "chain-6";
    EXPECT_DOUBLE_EQ(
        pnl_of({chained, fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z")})
            .at("chain-6"),
        100.0);
}

TEST(RealizedPnl, ALaterOpeningFillReachesEarlierClosesThatHadRunOut) {
    OrderBook book;
    book.merge({fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z"),
                fill("c1", "CLOSING", "SELL", 15, 120, "2025-03-04T14:02:00Z"),
                fill("c2", "CLOSING", "SELL", 5, 130, "2025-03-04T14:04:00Z")});
    EXPECT_EQ(book_pnl(book), (PnlByKey{{"c1", 200.0}, {"c2", 0.0}}));
    // Filled after both closes, yet the earlier one takes 5 of it first.
    book.merge({fill("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:05:00Z")});
    EXPECT_EQ(book_pnl(book), (PnlByKey{{"c1", 250.0}, {"c2", 100.0}}));
    // An opening order that no longer counts gives its share back.
    book.merge({fill("o1", "OPENING", "BUY", 10, 100, "2025-03-04T14:00:00Z", "WORKING")});
    EXPECT_EQ(book_pnl(book), (PnlByKey{{"c1", 100.0}, {"c2", 0.0}}));
    // With no opening fill left at all, the closes show no P&L rather than 0.
    book.merge({fill("o2", "OPENING", "BUY", 10, 110, "2025-03-04T14:05:00Z", "WORKING")});
    EXPECT_TRUE(book_pnl(book).empty());
}

// DXtrade times are whole seconds: fills and closes of one second still match
// oldest first, by their milliseconds when the orders carry them, else by
// their ids as the rows take them for age. The rows keep their own order.
TEST(RealizedPnl, EqualTimesMatchOldestFirst) {
    const auto at = [](std::string id, std::string effect, std::string side, double price,
                       std::string time, std::optional<std::int64_t> ms = {}) {
        Order o = fill(std::move(id), std::move(effect), std::move(side), 10, price,
                       "2025-03-04T" + std::move(time) + "Z");
        o.lastFillTime = ms;
        return o;
    };
    const struct {
        const char* name;
        std::vector<Order> day;
        PnlByKey expected;
    } cases[] = {
        {"two buys in one second, then a sell",
         {at("101", "OPENING", "BUY", 100, "15:30:00"),
          at("102", "OPENING", "BUY", 110, "15:30:00"),
          at("103", "CLOSING", "SELL", 120, "15:30:05")},
         {{"103", 200.0}}},
        {"two closing sells in one second",
         {at("101", "OPENING", "BUY", 100, "15:29:00"),
          at("102", "OPENING", "BUY", 110, "15:29:30"),
          at("201", "CLOSING", "SELL", 120, "15:30:00"),
          at("202", "CLOSING", "SELL", 105, "15:30:00")},
         {{"201", 200.0}, {"202", -50.0}}},
        {"ids compared as numbers",
         {at("9", "OPENING", "BUY", 100, "15:30:00"), at("10", "OPENING", "BUY", 110, "15:30:00"),
          at("11", "CLOSING", "SELL", 120, "15:30:05")},
         {{"11", 200.0}}},
        {"other ids shorter first, then by bytes",
         {at("b", "OPENING", "BUY", 100, "15:30:00"), at("ab", "OPENING", "BUY", 110, "15:30:00"),
          at("c", "CLOSING", "SELL", 120, "15:30:05")},
         {{"c", 200.0}}},
        {"one number written two ways: two fills",
         {at("007", "OPENING", "BUY", 100, "15:30:00"), at("7", "OPENING", "BUY", 110, "15:30:00"),
          at("8", "CLOSING", "SELL", 120, "15:30:05"), at("9", "CLOSING", "SELL", 120, "15:30:05")},
         {{"8", 200.0}, {"9", 100.0}}},
        {"milliseconds before ids",
         {at("101", "OPENING", "BUY", 100, "15:30:00", 1741102200900),
          at("102", "OPENING", "BUY", 110, "15:30:00", 1741102200100),
          at("103", "CLOSING", "SELL", 120, "15:30:05")},
         {{"103", 100.0}}},
    };
    for (const auto& c : cases) {
        OrderBook book;
        book.merge(c.day);
        EXPECT_EQ(book_pnl(book), c.expected) << c.name;
        EXPECT_EQ(book_pnl(book), whole_book_pnl(rows_of(book))) << c.name;
        // Fed one by one, newest first: the same matching.
        OrderBook reversed;
        for (auto o = c.day.rbegin(); o != c.day.rend(); ++o) reversed.merge({*o});
        EXPECT_EQ(book_pnl(reversed), c.expected) << c.name << ", newest first";
    }
    OrderBook book;
    book.merge(cases[0].day);
    EXPECT_EQ(book.row_key(1), "102") << "rows of one second stay newest first";
    EXPECT_EQ(book.row_key(2), "101");
}

// After every change (single orders and batches, new and changed, moved in
// time, between instruments, many within one second) the kept values must be
// exactly what the whole day gives.
// Quantities of whole shares, halves and quarters are matched from where the
// earlier closes end; one remainder under the used-up limit has its
// instrument matched one close after another. Both must agree with the day.
TEST(RealizedPnl, TheBookMatchesTheWholeDayAfterEveryChange) {
    const std::vector<double> whole_and_halves = {0, 0, 0.5, 0.25};
    const std::vector<double> with_remainders = {0, 0, 0.5, 0.25, 0.00005};
    for (const auto* fractions : {&whole_and_halves, &with_remainders}) {
        std::mt19937 random(11);
        const auto pick = [&](const auto& options) { return options[random() % options.size()]; };
        const std::vector<std::optional<std::string>> instruments = {"AAPL", "AAPL", "AAPL",
                                                                     "MSFT", "",     std::nullopt};
        const std::vector<std::string> effects = {"OPENING", "CLOSING"};
        const std::vector<std::string> sides = {"BUY", "SELL"};
        const std::vector<std::string> statuses = {"FILLED", "FILLED", "WORKING", "CANCELLED"};
        OrderBook book;
        for (int step = 0; step < 3000; ++step) {
            std::vector<Order> batch;
            const int count = step % 50 == 49 ? 40 : 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < count; ++i) {
                // Keys of digits alone compare as numbers (8 before 10), others as texts.
                const unsigned n = random() % 60;
                const std::string id = (n % 2 == 0 ? "" : "o") + std::to_string(n);
                Order o = fill(id, pick(effects), pick(sides),
                               static_cast<double>(1 + random() % 12) + pick(*fractions),
                               90 + static_cast<double>(random() % 20) + pick(*fractions),
                               "2025-03-04T14:" + std::to_string(10 + random() % 30) + ":00Z",
                               pick(statuses));
                o.instrument = pick(instruments);
                if (random() % 8 == 0) o.orderChainId = "chain" + id;
                // Whole-second times tie often; some orders carry their milliseconds.
                const std::int64_t ms = 1741099800000 + static_cast<std::int64_t>(random() % 1000);
                if (random() % 3 == 0) o.lastFillTime = ms;
                if (random() % 3 == 0) o.modifiedTime = ms + 1;
                batch.push_back(std::move(o));
            }
            if (step % 1000 == 999) book.clear();
            book.merge(std::move(batch));
            ASSERT_EQ(book_pnl(book), whole_book_pnl(rows_of(book)))
                << "step " << step << " of " << fractions->size() << " fractions";
        }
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
          Case{std::numeric_limits<double>::quiet_NaN(), "--", term::Color::DarkGray}}) {
        const PnlSpan s = pnl_span(c.v);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.color, c.color) << c.text;
    }
}

}  // namespace
}  // namespace ostrelin::tui
