#pragma once
// Display order of orders by their time texts.

#include <string>
#include <string_view>

#include "records.hpp"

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

}  // namespace ostrelin::tui
