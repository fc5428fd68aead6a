#pragma once
// Realized profit or loss of filled closing orders, matched first-in
// first-out against the opening fills of the same instrument.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orders/order_book.hpp"
#include "records.hpp"

namespace ostrelin::tui {

// The statuses after which an order no longer changes.
bool is_finished_status(std::string_view status);

using PnlByOrderKey = std::unordered_map<std::string, double>;

// Order key -> realized P&L, for the closing
// orders among the rows given newest first (ties matched in that order).
PnlByOrderKey realized_pnl(std::span<const Order* const> newest_first);

// realized_pnl of a book's rows. Open fills only ever match closing orders of
// their own instrument, so when the book changes only the instruments whose
// orders changed are worked out again.
class RealizedPnlView {
public:
    const PnlByOrderKey& of(const OrderBook& book);

private:
    struct Instrument {
        std::uint64_t generation = 0;
        // Its entries in pnl_.
        std::vector<std::string> keys;
    };
    // Brings pnl_ up to date instrument by instrument; false when two instruments
    // give a value under the same key, which only the whole book can settle.
    bool update_instruments(const OrderBook& book);

    std::optional<std::uint64_t> generation_;
    // pnl_ is the union of the instruments' values.
    bool by_instrument_ = false;
    std::unordered_map<std::string, Instrument> instruments_;
    PnlByOrderKey pnl_;
};

}  // namespace ostrelin::tui
