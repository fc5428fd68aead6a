/*
 * Gives the LADDER and TIME_AND_SALE records their field tables for the shared record reader,
 * wraps that reader in one function per body or nested value, and turns read records into broker
 * updates. Depth books become Depth updates one call at a time through find_order_model_entry,
 * which walks a span the caller keeps between calls. Prints are pulled through TimeAndSaleUpdates,
 * which owns the symbol entries and keeps two cursors into them. Both move strings and levels out
 * of the wire records, so each record yields its update once and is left moved-from.
 */
#include "dxtrade/wire/ladder.hpp"

#include "json/record_reader.hpp"

namespace ostrelin::json {

using dxtrade::LadderBookWire;
using dxtrade::LadderExchangeWire;
using dxtrade::LadderLevelWire;
using dxtrade::LadderSymbolWire;
using dxtrade::TimeAndSaleEntryWire;
using dxtrade::TimeAndSaleSymbolWire;

template <>
struct Record<LadderExchangeWire> {
    static constexpr std::string_view name = "struct LadderExchangeWire";
    static constexpr std::string_view array_name = "struct LadderExchangeWire with 2 elements";
    static constexpr FieldDef<LadderExchangeWire> fields[] = {
        field<&LadderExchangeWire::exchangeCode, Text>("exchangeCode", Need::Required),
        field<&LadderExchangeWire::size, Int64>("size"),
    };
};

template <>
struct Record<LadderLevelWire> {
    static constexpr std::string_view name = "struct LadderLevelWire";
    static constexpr std::string_view array_name = "struct LadderLevelWire with 3 elements";
    // price and size are marked Required; marketMakerTOs is not, and depth_levels later moves the
    // exchange codes out of it.
    static constexpr FieldDef<LadderLevelWire> fields[] = {
        field<&LadderLevelWire::price, Float>("price", Need::Required),
        field<&LadderLevelWire::size, Int64>("size", Need::Required),
        field<&LadderLevelWire::marketMakerTOs, List<Rec<LadderExchangeWire>>>("marketMakerTOs"),
    };
};

template <>
struct Record<LadderSymbolWire> {
    static constexpr std::string_view name = "struct LadderSymbolWire";
    static constexpr std::string_view array_name = "struct LadderSymbolWire with 2 elements";
    static constexpr FieldDef<LadderSymbolWire> fields[] = {
        field<&LadderSymbolWire::symbol, Text>("symbol", Need::Required),
        field<&LadderSymbolWire::modelFilter, Text>("modelFilter", Need::Required),
    };
};

using LadderLevels = List<Rec<LadderLevelWire>>;

// orderBookSymbol is a nested required record whose modelFilter decides in find_order_model_entry
// which books become updates.
template <>
struct Record<LadderBookWire> {
    static constexpr std::string_view name = "struct LadderBookWire";
    static constexpr std::string_view array_name = "struct LadderBookWire with 3 elements";
    static constexpr FieldDef<LadderBookWire> fields[] = {
        field<&LadderBookWire::orderBookSymbol, Rec<LadderSymbolWire>>("orderBookSymbol",
                                                                       Need::Required),
        field<&LadderBookWire::bids, LadderLevels>("bids"),
        field<&LadderBookWire::asks, LadderLevels>("asks"),
    };
};

// type is read here but time_and_sale_update leaves it out of the print.
template <>
struct Record<TimeAndSaleEntryWire> {
    static constexpr std::string_view name = "struct TimeAndSaleEntryWire";
    static constexpr std::string_view array_name = "struct TimeAndSaleEntryWire with 5 elements";
    static constexpr FieldDef<TimeAndSaleEntryWire> fields[] = {
        field<&TimeAndSaleEntryWire::time, Int64>("time", Need::Required),
        field<&TimeAndSaleEntryWire::exchangeCode, Opt<Text>>("exchangeCode"),
        field<&TimeAndSaleEntryWire::price, Float>("price", Need::Required),
        field<&TimeAndSaleEntryWire::size, Float>("size", Need::Required),
        field<&TimeAndSaleEntryWire::type, Opt<Text>>("type"),
    };
};

template <>
struct Record<TimeAndSaleSymbolWire> {
    static constexpr std::string_view name = "struct TimeAndSaleSymbolWire";
    static constexpr std::string_view array_name = "struct TimeAndSaleSymbolWire with 2 elements";
    static constexpr FieldDef<TimeAndSaleSymbolWire> fields[] = {
        field<&TimeAndSaleSymbolWire::symbol, Text>("symbol", Need::Required),
        field<&TimeAndSaleSymbolWire::list, List<Rec<TimeAndSaleEntryWire>>>("list"),
    };
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

json::ReadResult<LadderSymbolWire> LadderSymbolWire::from_value(nlohmann::json value) {
    return json::read_record<LadderSymbolWire>(value);
}

json::ReadResult<std::vector<LadderBookWire>> read_ladder_books(nlohmann::json body) {
    return json::read_record_list<LadderBookWire>(body);
}

json::ReadResult<std::vector<TimeAndSaleSymbolWire>> read_time_and_sale_symbols(
    nlohmann::json body) {
    return json::read_record_list<TimeAndSaleSymbolWire>(body);
}

// Reads with the LadderLevels alias that the bids and asks fields use, so a level list read alone
// and one read inside a book go through the same kind.
json::ReadResult<std::vector<LadderLevelWire>> read_depth_levels(nlohmann::json value) {
    return json::LadderLevels::from_value(value);
}

json::ReadResult<std::vector<LadderExchangeWire>> read_market_maker_tos(nlohmann::json value) {
    return json::read_record_list<LadderExchangeWire>(value);
}

json::ReadResult<std::vector<TimeAndSaleEntryWire>> read_time_and_sales(nlohmann::json value) {
    return json::read_record_list<TimeAndSaleEntryWire>(value);
}

namespace {

// Price and sizes are copied and each exchange code is moved, leaving the wire's codes moved-from;
// reserving first gives one allocation per vector.
std::vector<DepthLevel> depth_levels(std::vector<LadderLevelWire>& wires) {
    std::vector<DepthLevel> levels;
    levels.reserve(wires.size());
    for (auto& wire : wires) {
        DepthLevel level{.price = wire.price, .size = wire.size, .market_makers = {}};
        level.market_makers.reserve(wire.marketMakerTOs.size());
        for (auto& maker : wire.marketMakerTOs) {
            level.market_makers.push_back({std::move(maker.exchangeCode), maker.size});
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

}  // namespace

// The span is narrowed before the model check, so skipped books are consumed too. With books
// [COMPOSITE_REGIONAL AAPL, ORDER AAPL], the first call skips the first, returns the second's
// Depth and leaves the span empty; the next call gives nothing.
std::optional<BrokerUpdate> find_order_model_entry(std::span<LadderBookWire>& remaining) {
    while (!remaining.empty()) {
        LadderBookWire& book = remaining.front();
        remaining = remaining.subspan(1);
        if (book.orderBookSymbol.modelFilter != "ORDER") continue;
        return BrokerUpdate(update::Depth{.symbol = std::move(book.orderBookSymbol.symbol),
                                          .bids = depth_levels(book.bids),
                                          .asks = depth_levels(book.asks)});
    }
    return std::nullopt;
}

// A missing exchangeCode becomes ""; the symbol is copied because one symbol entry serves each of
// its prints.
BrokerUpdate time_and_sale_update(TimeAndSaleEntryWire entry, const std::string& symbol) {
    return update::TimeAndSale{
        TradePrint{.symbol = symbol,
                   .exchange_code = std::move(entry.exchangeCode).value_or(""),
                   .time = entry.time,
                   .price = entry.price,
                   .size = entry.size}};
}

TimeAndSaleUpdates::TimeAndSaleUpdates(std::vector<TimeAndSaleSymbolWire> symbols)
    : symbols_(std::move(symbols)) {}

// symbol_ and entry_ are cursors into the entries and their prints, and each print is moved out
// once. For [{A,[p1,p2]}, {B,[]}, {C,[p3]}] calls yield p1, p2, p3, then nothing on every later
// call; B's empty list is passed over.
std::optional<BrokerUpdate> TimeAndSaleUpdates::next() {
    while (symbol_ < symbols_.size()) {
        auto& entry = symbols_[symbol_];
        if (entry_ < entry.list.size()) {
            return time_and_sale_update(std::move(entry.list[entry_++]), entry.symbol);
        }
        ++symbol_;
        entry_ = 0;
    }
    return std::nullopt;
}

TimeAndSaleUpdates time_and_sale_updates(std::vector<TimeAndSaleSymbolWire> symbols) {
    return TimeAndSaleUpdates(std::move(symbols));
}

}  // namespace ostrelin::dxtrade
