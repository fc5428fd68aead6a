#pragma once
// Realized profit or loss of filled closing orders, matched first-in
// first-out against the opening fills of the same instrument: what each
// order brings to that matching.

#include <string_view>
#include <variant>

#include "records.hpp"

namespace ostrelin::tui {

// The statuses after which an order no longer changes.
bool is_finished_status(std::string_view status);

// A finished opening order with a fill: what closing orders match against.
struct OpeningFill {
    double price = 0;
    double quantity = 0;
};

// A finished closing order with a fill and an order key: it gets a P&L.
struct ClosingOrder {
    double average_price = 0;
    double quantity = 0;
    bool buy = false;
};

using PnlRole = std::variant<std::monostate, OpeningFill, ClosingOrder>;

PnlRole pnl_role(const Order& order);

}  // namespace ostrelin::tui
