#pragma once
// QUOTE, TRADE and SUMMARY elements and their conversion to quotes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read_result.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

struct QuoteWire {
    std::optional<std::string> symbol;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> markPrice;
    std::optional<std::int64_t> date;

    bool operator==(const QuoteWire&) const = default;
};

struct TradeWire {
    std::optional<std::string> symbol;
    std::optional<double> last;
    std::optional<std::int64_t> volume;
    std::optional<std::int64_t> quantity;
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> lastDirection;

    bool operator==(const TradeWire&) const = default;
};

struct SummaryWire {
    std::optional<std::string> symbol;
    std::optional<double> dayHigh;
    std::optional<double> dayLow;
    std::optional<double> dayOpen;
    std::optional<double> dayClosePrice;
    std::optional<double> prevDayClose;
    std::optional<std::int64_t> openInterest;
    std::optional<std::int64_t> quantity;

    bool operator==(const SummaryWire&) const = default;
};

// Each body is a JSON array of its element record.
json::ReadResult<std::vector<QuoteWire>> read_quote_wires(nlohmann::json body);
json::ReadResult<std::vector<TradeWire>> read_trade_wires(nlohmann::json body);
json::ReadResult<std::vector<SummaryWire>> read_summary_wires(nlohmann::json body);

// One quote element: none without a symbol; markPrice becomes last, date time.
std::optional<Quote> quote_from_wire(QuoteWire wire);
std::vector<Quote> quotes_from_wire(std::vector<QuoteWire> wires);

// One trade element: none without a symbol; bid and ask stay absent.
std::optional<Quote> quote_from_trade(TradeWire wire);
std::vector<Quote> quotes_from_trades(std::vector<TradeWire> wires);

// Summaries carry no quote: always empty.
std::vector<Quote> quotes_from_summaries(const std::vector<SummaryWire>& wires);

}  // namespace ostrelin::dxtrade
