#include "dxtrade/stream/detail/fast_bodies.hpp"

#include "dxtrade/stream/detail/fast_record.hpp"
#include "dxtrade/wire/field_lists.hpp"

namespace ostrelin::dxtrade::fast {

std::optional<std::vector<QuoteWire>> read_quote_wires(od::value& body, int depth) {
    return read_list<QuoteWire>(body, depth);
}

std::optional<std::vector<TradeWire>> read_trade_wires(od::value& body, int depth) {
    return read_list<TradeWire>(body, depth);
}

std::optional<std::vector<Order>> read_orders(od::value& body, int depth) {
    return read_list<Order>(body, depth);
}

std::optional<std::vector<Position>> read_positions(od::value& body, int depth) {
    return read_list<Position>(body, depth);
}

}  // namespace ostrelin::dxtrade::fast
