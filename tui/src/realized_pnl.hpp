#pragma once
// Realized profit or loss of filled closing orders, matched first-in
// first-out against the opening fills of the same instrument.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "order_book.hpp"
#include "records.hpp"

namespace ostrelin::tui {

// The statuses after which an order no longer changes.
bool is_finished_status(std::string_view status);

using PnlByOrderKey = std::unordered_map<std::string, double>;

// Order key -> realized P&L, for the closing
// orders among the rows given newest first (ties matched in that order).
PnlByOrderKey realized_pnl(std::span<const Order* const> newest_first);

// realized_pnl of a book's rows, worked out again only when the book changed.
class RealizedPnlView {
public:
    const PnlByOrderKey& of(const OrderBook& book);

private:
    std::optional<std::uint64_t> generation_;
    PnlByOrderKey pnl_;
};

}  // namespace ostrelin::tui
