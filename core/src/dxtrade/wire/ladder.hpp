#pragma once
// LADDER and TIME_AND_SALE records and their conversion to depth and print updates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_update.hpp"
#include "json/read_result.hpp"

namespace ostrelin::dxtrade {

struct LadderExchangeWire {
    std::string exchangeCode;
    std::int64_t size = 0;

    bool operator==(const LadderExchangeWire&) const = default;
};

struct LadderLevelWire {
    double price = 0.0;
    std::int64_t size = 0;
    std::vector<LadderExchangeWire> marketMakerTOs;

    bool operator==(const LadderLevelWire&) const = default;
};

struct LadderSymbolWire {
    std::string symbol;
    std::string modelFilter;

    static json::ReadResult<LadderSymbolWire> from_value(nlohmann::json value);

    bool operator==(const LadderSymbolWire&) const = default;
};

struct LadderBookWire {
    LadderSymbolWire orderBookSymbol;
    std::vector<LadderLevelWire> bids;
    std::vector<LadderLevelWire> asks;

    bool operator==(const LadderBookWire&) const = default;
};

struct TimeAndSaleEntryWire {
    std::int64_t time = 0;
    std::optional<std::string> exchangeCode;
    double price = 0.0;
    double size = 0.0;
    std::optional<std::string> type;

    bool operator==(const TimeAndSaleEntryWire&) const = default;
};

struct TimeAndSaleSymbolWire {
    std::string symbol;
    std::vector<TimeAndSaleEntryWire> list;

    bool operator==(const TimeAndSaleSymbolWire&) const = default;
};

// The LADDER and TIME_AND_SALE bodies: JSON arrays of books / symbol entries.
json::ReadResult<std::vector<LadderBookWire>> read_ladder_books(nlohmann::json body);
json::ReadResult<std::vector<TimeAndSaleSymbolWire>> read_time_and_sale_symbols(
    nlohmann::json body);

// The values of `bids` / `asks`, `marketMakerTOs` and `list`: JSON arrays.
json::ReadResult<std::vector<LadderLevelWire>> read_depth_levels(nlohmann::json value);
json::ReadResult<std::vector<LadderExchangeWire>> read_market_maker_tos(nlohmann::json value);
json::ReadResult<std::vector<TimeAndSaleEntryWire>> read_time_and_sales(nlohmann::json value);

// The Depth update of the next book whose model is exactly "ORDER"; `remaining`
// moves past it (its levels are moved out). Nothing when no such book is left.
std::optional<BrokerUpdate> find_order_model_entry(std::span<LadderBookWire>& remaining);

// One print of a symbol's list as a TimeAndSale update.
BrokerUpdate time_and_sale_update(TimeAndSaleEntryWire entry, const std::string& symbol);

// Pulls one TimeAndSale update per print, symbol entries and prints in order.
class TimeAndSaleUpdates {
public:
    explicit TimeAndSaleUpdates(std::vector<TimeAndSaleSymbolWire> symbols);
    std::optional<BrokerUpdate> next();

private:
    std::vector<TimeAndSaleSymbolWire> symbols_;
    std::size_t symbol_ = 0;
    std::size_t entry_ = 0;
};

TimeAndSaleUpdates time_and_sale_updates(std::vector<TimeAndSaleSymbolWire> symbols);

}  // namespace ostrelin::dxtrade
