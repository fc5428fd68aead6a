#pragma once
// The list bodies that the fast path reads: QUOTE, TRADE, ORDERS, POSITIONS.
// Nothing means the fast path is not sure; the exact reader then decides.

#include <optional>
#include <vector>

#include "dxtrade/stream/detail/fast_value.hpp"
#include "dxtrade/wire/quotes.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade::fast {

// `depth` counts the containers open around the body.
std::optional<std::vector<QuoteWire>> read_quote_wires(od::value& body, int depth);
std::optional<std::vector<TradeWire>> read_trade_wires(od::value& body, int depth);
// The orders as read, not yet completed.
std::optional<std::vector<Order>> read_orders(od::value& body, int depth);
std::optional<std::vector<Position>> read_positions(od::value& body, int depth);

}  // namespace ostrelin::dxtrade::fast
