#pragma once
// The list bodies that the fast path reads: QUOTE, TRADE, ORDERS, POSITIONS.
// Nothing means the fast path is not sure; the exact reader then decides.

#include <optional>
#include <string_view>
#include <vector>

#include "dxtrade/stream/detail/fast_value.hpp"
#include "dxtrade/stream/detail/list_element.hpp"
#include "dxtrade/wire/quotes.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade::fast {

// `depth` counts the containers open around the body.
std::optional<std::vector<QuoteWire>> read_quote_wires(od::value& body, int depth);
std::optional<std::vector<TradeWire>> read_trade_wires(od::value& body, int depth);

// The part's text and the padded copy the fast path iterates: an ORDERS or
// POSITIONS element it is not sure of is read the exact way from the text at
// the same place, so one such element does not send the whole list (a busy
// day's, perhaps) to the exact reader.
struct PartText {
    std::string_view part;
    const char* copy = nullptr;
};

// Element by element, those that cannot be read among the unread; nothing
// when the text is malformed where the exact way reads an element. The
// orders are as read, not yet completed.
std::optional<ReadElements<Order>> read_orders(od::value& body, int depth, const PartText& text);
std::optional<ReadElements<Position>> read_positions(od::value& body, int depth,
                                                     const PartText& text);

}  // namespace ostrelin::dxtrade::fast
