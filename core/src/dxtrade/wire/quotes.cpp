/*
 * Describes quote, trade and summary records to the shared record reader, reads each body as a
 * list of them, and turns quote and trade records into Quote values. QuoteWire and TradeWire take
 * their tables from field_lists.hpp through listed_fields, so the fast path reads the same fields;
 * SummaryWire lists its fields here and has no FieldList. Each conversion moves the symbol out of
 * its record and drops any record without a symbol, and each list conversion keeps the order of
 * the records it keeps.
 */
#include "dxtrade/wire/quotes.hpp"

#include "dxtrade/wire/field_lists.hpp"
#include "json/record_reader.hpp"

namespace ostrelin::json {

using dxtrade::QuoteWire;
using dxtrade::SummaryWire;
using dxtrade::TradeWire;

template <>
struct Record<QuoteWire> {
    static constexpr std::string_view name = "struct QuoteWire";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<QuoteWire>();
};

template <>
struct Record<TradeWire> {
    static constexpr std::string_view name = "struct TradeWire";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<TradeWire>();
};

// The five prices use LenientFloat rather than the Opt<Float> that the quote prices use.
template <>
struct Record<SummaryWire> {
    static constexpr std::string_view name = "struct SummaryWire";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<SummaryWire> fields[] = {
        field<&SummaryWire::symbol, Opt<Text>>("symbol"),
        field<&SummaryWire::dayHigh, LenientFloat>("dayHigh"),
        field<&SummaryWire::dayLow, LenientFloat>("dayLow"),
        field<&SummaryWire::dayOpen, LenientFloat>("dayOpen"),
        field<&SummaryWire::dayClosePrice, LenientFloat>("dayClosePrice"),
        field<&SummaryWire::prevDayClose, LenientFloat>("prevDayClose"),
        field<&SummaryWire::openInterest, Opt<Int64>>("openInterest"),
        field<&SummaryWire::quantity, Opt<Int64>>("quantity"),
    };
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

json::ReadResult<std::vector<QuoteWire>> read_quote_wires(nlohmann::json body) {
    return json::read_record_list<QuoteWire>(body);
}

json::ReadResult<std::vector<TradeWire>> read_trade_wires(nlohmann::json body) {
    return json::read_record_list<TradeWire>(body);
}

json::ReadResult<std::vector<SummaryWire>> read_summary_wires(nlohmann::json body) {
    return json::read_record_list<SummaryWire>(body);
}

// The quote's bid and ask come from the wire as read, its last from markPrice, its time from date;
// the wire carries no volume, so that stays empty.
std::optional<Quote> quote_from_wire(QuoteWire wire) {
    if (!wire.symbol) return std::nullopt;
    return Quote{.bid = wire.bid,
                 .ask = wire.ask,
                 .last = wire.markPrice,
                 .time = wire.date,
                 .volume = std::nullopt,
                 .symbol = std::move(*wire.symbol)};
}

// A body of three wires where one lacks symbol gives two quotes, in wire order.
std::vector<Quote> quotes_from_wire(std::vector<QuoteWire> wires) {
    std::vector<Quote> quotes;
    quotes.reserve(wires.size());
    for (auto& wire : wires) {
        if (auto quote = quote_from_wire(std::move(wire))) quotes.push_back(std::move(*quote));
    }
    return quotes;
}

// Trades carry no bid or ask, so those stay empty and the quote holds only the last price, time
// and volume.
std::optional<Quote> quote_from_trade(TradeWire wire) {
    if (!wire.symbol) return std::nullopt;
    return Quote{.bid = std::nullopt,
                 .ask = std::nullopt,
                 .last = wire.last,
                 .time = wire.time,
                 .volume = wire.volume,
                 .symbol = std::move(*wire.symbol)};
}

std::vector<Quote> quotes_from_trades(std::vector<TradeWire> wires) {
    std::vector<Quote> quotes;
    quotes.reserve(wires.size());
    for (auto& wire : wires) {
        if (auto quote = quote_from_trade(std::move(wire))) quotes.push_back(std::move(*quote));
    }
    return quotes;
}

std::vector<Quote> quotes_from_summaries(const std::vector<SummaryWire>&) { return {}; }

}  // namespace ostrelin::dxtrade
