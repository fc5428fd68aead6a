// QUOTE, TRADE, SUMMARY, LADDER and TIME_AND_SALE: lists of wire records.
#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/wire/ladder.hpp"
#include "dxtrade/wire/quotes.hpp"

namespace ostrelin::dxtrade::decode {

Decoded quotes(nlohmann::json& body, const Context&) {
    // Each decoder here reads its list with the matching wire reader and then converts it; a
    // reader error goes back as not_read, so the dispatch logs it and yields Unhandled.
    auto read = read_quote_wires(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::Quotes{quotes_from_wire(std::move(*read))};
}

Decoded trades(nlohmann::json& body, const Context&) {
    auto read = read_trade_wires(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::Trades{quotes_from_trades(std::move(*read))};
}

Decoded summaries(nlohmann::json& body, const Context&) {
    auto read = read_summary_wires(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::Summaries{quotes_from_summaries(*read)};
}

Decoded ladder(nlohmann::json& body, const Context&) {
    auto read = read_ladder_books(body);
    if (!read) return not_read(std::move(read.error()));
    // Ladder books and time-and-sale symbols need no conversion and are moved into the event as
    // read.
    return dx_event::Ladder{std::move(*read)};
}

Decoded time_and_sale(nlohmann::json& body, const Context&) {
    auto read = read_time_and_sale_symbols(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::TimeAndSale{std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
