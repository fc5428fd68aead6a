/*
 * Checks reading of quote, trade and summary wire lists and their conversion into Quote values.
 * Reading is strict for integer fields and for the symbol, but summary prices also accept numeric
 * strings and "NaN". Conversion drops any element without a symbol, and summaries produce no
 * quotes at all.
 */
#include "dxtrade/wire/quotes.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// In array form the first two positions are symbol and bid. The {"bid": 1} element has no symbol,
// so conversion drops it.
TEST(Quotes, ConversionDropsElementsWithoutSymbol) {
    auto wires = read_quote_wires(json::parse(R"([
        {"symbol": "AAPL", "bid": 10.4, "ask": 10.6, "markPrice": 10.5, "date": 42},
        {"bid": 1},
        ["MSFT", 300]])"));
    ASSERT_TRUE(wires.has_value()) << wires.error();
    const auto quotes = quotes_from_wire(std::move(*wires));
    ASSERT_EQ(quotes.size(), 2u);
    // The third slot of a quote takes markPrice and the fourth takes date.
    EXPECT_EQ(quotes[0], (Quote{10.4, 10.6, 10.5, 42, std::nullopt, "AAPL"}));
    EXPECT_EQ(quotes[1],
              (Quote{300.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "MSFT"}));
}

// For trades, the third slot takes last, the fourth takes time and the fifth takes volume.
// quantity and lastDirection are read but do not appear in the Quote.
TEST(Quotes, TradesCarryLastTimeAndVolume) {
    auto wires = read_trade_wires(json::parse(
        R"([{"symbol": "AAPL", "last": 10.6, "volume": 300, "quantity": 5, "time": 7,
             "lastDirection": -1}, {"last": 1}])"));
    ASSERT_TRUE(wires.has_value()) << wires.error();
    const auto quotes = quotes_from_trades(std::move(*wires));
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0], (Quote{std::nullopt, std::nullopt, 10.6, 7, 300, "AAPL"}));
}

// "NaN" reads as nullopt, "1.5" as 1.5, and the integer 2 as 2.0. Any other text, an empty string,
// or a boolean fails the read.
TEST(Quotes, SummariesReadLenientlyButYieldNothing) {
    auto wires = read_summary_wires(json::parse(
        R"([{"symbol": "AAPL", "dayHigh": "NaN", "dayLow": "1.5", "dayOpen": 2, "openInterest": 3}])"));
    ASSERT_TRUE(wires.has_value()) << wires.error();
    EXPECT_EQ(wires->front().dayHigh, std::nullopt);
    EXPECT_EQ(wires->front().dayLow, 1.5);
    EXPECT_EQ(wires->front().dayOpen, 2.0);
    EXPECT_TRUE(quotes_from_summaries(*wires).empty());
    EXPECT_EQ(read_summary_wires(json::parse(R"([{"dayHigh": "n/a"}])")).error(),
              "invalid float literal");
    EXPECT_EQ(read_summary_wires(json::parse(R"([{"dayHigh": ""}])")).error(),
              "cannot parse float from empty string");
    EXPECT_EQ(read_summary_wires(json::parse(R"([{"prevDayClose": false}])")).error(),
              "invalid type: boolean `false`, expected a float or the string \"NaN\"");
}

// time and volume must be JSON integers. The trade array form allows at most six positions.
TEST(Quotes, UnreadableBodies) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"symbol": "A", "time": 1.5}])", "invalid type: floating point `1.5`, expected i64"},
        {R"([{"symbol": "A", "volume": "3"}])", "invalid type: string \"3\", expected i64"},
        {R"([{"symbol": 1}])", "invalid type: integer `1`, expected a string"},
        {R"([["A", 1, 2, 3, 4, 5, 6]])", "invalid length 7, expected fewer elements in array"},
        {R"([true])", "invalid type: boolean `true`, expected struct TradeWire"},
        {R"({})", "invalid type: map, expected a sequence"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_trade_wires(json::parse(body)).error(), error);
    }
    EXPECT_EQ(read_quote_wires(json::parse(R"([{"bid": "1"}])")).error(),
              "invalid type: string \"1\", expected f64");
    // 1e3 is a float even though its value is whole, so it fails as i64. The message shows it as
    // 1000.0.
    EXPECT_EQ(read_quote_wires(json::parse(R"([{"date": 1e3}])")).error(),
              "invalid type: floating point `1000.0`, expected i64");
}

}  // namespace
}  // namespace ostrelin::dxtrade
