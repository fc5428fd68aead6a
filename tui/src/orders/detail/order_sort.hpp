#pragma once
// Display order of orders by their time texts, and the order in which the
// realized P&L matches them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"
#include "state.hpp"

namespace ostrelin::tui {

// transactionTime, else issueTime, else the empty text.
std::string_view order_sort_key(const Order& order);

// Strict orderings for a stable sort: latest time first (orders without a
// time last), and earliest first. Times compare as bytes, which is time
// order for "%Y-%m-%dT%H:%M:%SZ" texts.
bool compare_orders_newest_first(const Order& a, const Order& b);
bool compare_orders_oldest_first(const Order& a, const Order& b);

// Among orders of equal time, the order of their keys in the rows: longer
// keys first, then bytes descending, so numeric ids run newest first.
bool tie_key_before(const std::string& a, const std::string& b);

// The same age read the other way, oldest first: shorter keys first, then
// bytes ascending; two keys of digits alone compare as the numbers they are.
bool age_key_before(std::string_view a, std::string_view b);

// The epoch milliseconds behind the order's time text, when the record
// carries them: lastFillTime, else modifiedTime, for a transactionTime;
// createdTime for an issueTime.
std::optional<std::int64_t> order_time_ms(const Order& order);

// An order and the key it is stored under.
struct KeyedOrder {
    SharedOrder order;
    const std::string* key = nullptr;
};

// The order in which fills are matched first in, first out: by time text,
// then (times being whole seconds) by milliseconds when both orders carry
// them (an order without comes first), then by key, oldest first.
bool match_before(const KeyedOrder& a, const KeyedOrder& b);

}  // namespace ostrelin::tui
