/*
 * Reads the list bodies of the fast path into records. QUOTE and TRADE lists are read whole or not
 * at all, through read_list. ORDERS and POSITIONS lists go element by element: when read_record
 * gives up on an element, the element is read again from the original part text at the same offset
 * by read_list_element_at, and then by the exact reader for its type (read_order or
 * read_position). An element the exact reader refuses goes into `unread` with its index, and the
 * rest of the list is still read. The whole result is nothing only when the text at an element is
 * malformed.
 */
#include "dxtrade/stream/detail/fast_bodies.hpp"

#include <expected>
#include <string>
#include <utility>

#include "dxtrade/stream/detail/fast_record.hpp"
#include "dxtrade/wire/accounts.hpp"
#include "dxtrade/wire/field_lists.hpp"
#include "dxtrade/wire/orders.hpp"

namespace ostrelin::dxtrade::fast {

namespace {

template <class R, class ReadExact>
std::optional<ReadElements<R>> read_elements(od::value& value, int depth, const PartText& text,
                                             ReadExact read_exact) {
    od::array array;
    if (depth >= kMaxDepth || value.get_array().get(array)) return std::nullopt;
    ReadElements<R> out;
    std::size_t index = 0;
    for (auto element : array) {
        od::value item;
        if (element.get(item)) return std::nullopt;
        // The padded copy starts with the part's bytes, so a token's distance from the start of
        // the copy is also its offset into `part`.
        const auto at = static_cast<std::size_t>(item.raw_json_token().data() - text.copy);
        R& record = out.records.emplace_back();
        if (!read_record(item, record, depth + 1)) {
            // What is left of the element is skipped by the next step.
            out.records.pop_back();
            auto exact = read_list_element_at(text.part, at);
            // Malformed text at this offset gives up on the whole body. A well-formed element that
            // holds no readable value comes back as an error and is kept as unread instead.
            if (!exact) return std::nullopt;
            std::expected<R, std::string> read =
                *exact ? read_exact(**exact) : std::unexpected(std::move(exact->error()));
            if (read) {
                out.records.push_back(std::move(*read));
            } else {
                // The index counts every element of the list, including those that were read, so
                // it is the element's position in the body.
                out.unread.push_back({index, std::move(read.error())});
            }
        }
        ++index;
    }
    return out;
}

}  // namespace

std::optional<std::vector<QuoteWire>> read_quote_wires(od::value& body, int depth) {
    return read_list<QuoteWire>(body, depth);
}

std::optional<std::vector<TradeWire>> read_trade_wires(od::value& body, int depth) {
    return read_list<TradeWire>(body, depth);
}

std::optional<ReadElements<Order>> read_orders(od::value& body, int depth, const PartText& text) {
    return read_elements<Order>(body, depth, text, read_order);
}

std::optional<ReadElements<Position>> read_positions(od::value& body, int depth,
                                                     const PartText& text) {
    return read_elements<Position>(body, depth, text, read_position);
}

}  // namespace ostrelin::dxtrade::fast
