/*
 * Checks how ladder books and time-and-sale bodies are read from parsed JSON and turned into
 * broker updates. Each record can come as an object with named keys or as a positional array. A
 * level can carry its own list of market makers. One bad value anywhere makes the whole body fail
 * with a single message. Depth updates come only from books filtered as ORDER, and time-and-sale
 * prints come out one by one from a pull-style sequence.
 */
#include "dxtrade/wire/ladder.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// Keeps calling find_order_model_entry on the span until it returns nothing. The books are taken
// by value, so the span points into this function's own vector for the whole loop. In the test
// below, four books give two updates, so any book whose filter is not ORDER has to be passed over.
std::vector<BrokerUpdate> depth_updates(std::vector<LadderBookWire> books) {
    std::vector<BrokerUpdate> updates;
    std::span<LadderBookWire> rest(books);
    while (auto next = find_order_model_entry(rest)) updates.push_back(std::move(*next));
    return updates;
}

// The filter must match "ORDER" exactly, so COMPOSITE_REGIONAL and the lowercase "order" are
// dropped. A book with no bids or asks still produces an update, with both sides empty.
TEST(Ladder, OnlyOrderBooksBecomeDepth) {
    auto books = read_ladder_books(json::parse(R"([
        {"orderBookSymbol": {"symbol": "AAPL", "modelFilter": "COMPOSITE_REGIONAL"},
         "bids": [{"price": 1, "size": 1}]},
        {"orderBookSymbol": {"symbol": "AAPL", "modelFilter": "ORDER"},
         "bids": [{"price": 100, "size": 5, "marketMakerTOs": [{"exchangeCode": "NSDQ", "size": 3},
                                                                {"exchangeCode": "ARCA"}]},
                  [99.5, 0]],
         "asks": [{"price": 101.5, "size": 2}]},
        {"orderBookSymbol": ["MSFT", "order"]},
        {"orderBookSymbol": ["MSFT", "ORDER"]}])"));
    ASSERT_TRUE(books.has_value()) << books.error();
    ASSERT_EQ(books->size(), 4u);
    const auto updates = depth_updates(std::move(*books));
    ASSERT_EQ(updates.size(), 2u);
    const auto& aapl = std::get<update::Depth>(updates[0]);
    EXPECT_EQ(aapl.symbol, "AAPL");
    // The array-form level [99.5, 0] has no third element, so it gets no market makers. The ARCA
    // entry has no size, so its size reads as 0.
    const std::vector<DepthLevel> bids = {
        {100.0, 5, {{"NSDQ", 3}, {"ARCA", 0}}},
        {99.5, 0, {}},
    };
    EXPECT_EQ(aapl.bids, bids);
    EXPECT_EQ(aapl.asks, (std::vector<DepthLevel>{{101.5, 2, {}}}));
    const auto& msft = std::get<update::Depth>(updates[1]);
    EXPECT_EQ(msft.symbol, "MSFT");
    EXPECT_TRUE(msft.bids.empty());
    EXPECT_TRUE(msft.asks.empty());
}

// Each body has exactly one flaw, and the message names it. For an array that is too short, the
// message gives the struct and how many positions it has: for example, [1] as a level expects
// LadderLevelWire with 3 elements.
TEST(Ladder, OneBadLevelSpoilsTheBody) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"bids": []}])", "missing field `orderBookSymbol`"},
        {R"([[]])", "invalid length 0, expected struct LadderBookWire with 3 elements"},
        {R"([{"orderBookSymbol": {"symbol": "A"}}])", "missing field `modelFilter`"},
        {R"([{"orderBookSymbol": ["A"]}])",
         "invalid length 1, expected struct LadderSymbolWire with 2 elements"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "bids": [{"price": 1, "size": 100.0}]}])",
         "invalid type: floating point `100.0`, expected i64"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "bids": [[1]]}])",
         "invalid length 1, expected struct LadderLevelWire with 3 elements"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "asks": null}])",
         "invalid type: null, expected a sequence"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "asks": [[1, 1, [{"size": 1}]]]}])",
         "missing field `exchangeCode`"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "asks": [[1, 1, [[]]]]}])",
         "invalid length 0, expected struct LadderExchangeWire with 2 elements"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "asks": [[1, 1, {}]]}])",
         "invalid type: map, expected a sequence"},
        {R"([{"orderBookSymbol": ["A", "ORDER"], "asks": [["1", 1]]}])",
         "invalid type: string \"1\", expected f64"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_ladder_books(json::parse(body)).error(), error);
    }
    // The level reader and the market-maker reader also work on their own. The array-form exchange
    // entry ["X"] gets size 0.
    EXPECT_EQ(read_depth_levels(nullptr).error(), "invalid type: null, expected a sequence");
    EXPECT_EQ(read_market_maker_tos(json::parse(R"([["X"]])")).value(),
              (std::vector<LadderExchangeWire>{{"X", 0}}));
    // A symbol array with more elements than fields gets the "fewer elements" message, not a
    // count.
    EXPECT_EQ(LadderSymbolWire::from_value(json::parse(R"(["A", "ORDER", 1])")).error(),
              "invalid length 3, expected fewer elements in array");
}

// Prints are flattened in symbol order, then list order: AAPL's two, none for MSFT (which has no
// list), then IBM's three. A null exchange code becomes empty text. A fifth element such as "T" or
// "X" is accepted, but it does not appear in the compared TradePrint.
TEST(TimeAndSale, OnePrintPerUpdateInOrder) {
    auto symbols = read_time_and_sale_symbols(json::parse(R"([
        {"symbol": "AAPL", "list": [{"time": 1, "exchangeCode": "Q", "price": 10, "size": 5, "type": "T"},
                                    [2, null, 10.5, 1.5]]},
        {"symbol": "MSFT"},
        ["IBM", [[3, "N", 1, 1], [4, "N", 2, 2], [5, "P", 3, 3, "X"]]]])"));
    ASSERT_TRUE(symbols.has_value()) << symbols.error();
    // next() hands out one update at a time and returns an empty value when no prints are left.
    auto updates = time_and_sale_updates(std::move(*symbols));
    std::vector<TradePrint> prints;
    while (auto next = updates.next()) prints.push_back(std::get<update::TimeAndSale>(*next).print);
    const std::vector<TradePrint> expected = {
        {"AAPL", "Q", 1, 10.0, 5.0}, {"AAPL", "", 2, 10.5, 1.5}, {"IBM", "N", 3, 1.0, 1.0},
        {"IBM", "N", 4, 2.0, 2.0},   {"IBM", "P", 5, 3.0, 3.0},
    };
    EXPECT_EQ(prints, expected);
}

// Array-form entries need time, exchange, price and size. Three elements fail, and so does a
// sixth. A null list is rejected, not treated as empty.
TEST(TimeAndSale, StrictPrints) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"symbol": "A", "list": [[1, null]]}])",
         "invalid length 2, expected struct TimeAndSaleEntryWire with 5 elements"},
        {R"([{"symbol": "A", "list": [[1]]}])",
         "invalid length 2, expected struct TimeAndSaleEntryWire with 5 elements"},
        {R"([{"symbol": "A", "list": [[1, null, 2]]}])",
         "invalid length 3, expected struct TimeAndSaleEntryWire with 5 elements"},
        {R"([{"symbol": "A", "list": [{"time": 1, "size": 1}]}])", "missing field `price`"},
        {R"([{"symbol": "A", "list": [{"time": 1.5, "price": 1, "size": 1}]}])",
         "invalid type: floating point `1.5`, expected i64"},
        {R"([{"symbol": "A", "list": [[1, null, 1, 1, null, 9]]}])",
         "invalid length 6, expected fewer elements in array"},
        {R"([{"symbol": "A", "list": null}])", "invalid type: null, expected a sequence"},
        {R"([{"list": []}])", "missing field `symbol`"},
        {R"([[]])", "invalid length 0, expected struct TimeAndSaleSymbolWire with 2 elements"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_time_and_sale_symbols(json::parse(body)).error(), error);
    }
    // The entry reader also works on its own, and four elements are enough.
    EXPECT_EQ(read_time_and_sales(json::parse(R"([[7, null, 1, 2]])")).value().front().time, 7);
}

}  // namespace
}  // namespace ostrelin::dxtrade
