#pragma once
// Realized profit or loss of filled closing orders, matched first-in
// first-out against the opening fills of the same instrument.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records.hpp"

namespace ostrelin::tui {

// The statuses after which an order no longer changes.
bool is_finished_status(std::string_view status);

// Order key (orderChainId, else orderId) -> realized P&L, for the closing
// orders of `orders` (any order; they are matched oldest first).
std::unordered_map<std::string, double> realized_pnl(const std::vector<Order>& orders);

}  // namespace ostrelin::tui
