/*
 * Sorts a single order into what it brings to realized P&L matching: an opening fill (average
 * price and unsigned quantity), a closing order (average price, unsigned quantity and whether it
 * buys) or no role. An order counts only when its status is finished, it has an average price and
 * its first leg names a position effect.
 */
#include "orders/realized_pnl.hpp"

#include <cmath>
#include <optional>

namespace ostrelin::tui {

namespace {

std::optional<std::string_view> position_effect(const Order& order) {
    // Only the first leg's effect is read; an order with no legs, or an empty leg list, gets no
    // role.
    if (!order.legs || order.legs->empty()) return std::nullopt;
    const std::optional<std::string>& effect = order.legs->front().positionEffect;
    if (!effect) return std::nullopt;
    return *effect;
}

bool finished(const Order& order) { return order.status && is_finished_status(*order.status); }

}  // namespace

bool is_finished_status(std::string_view status) {
    return status == "FILLED" || status == "COMPLETED" || status == "CANCELLED" ||
           status == "CANCELED" || status == "REJECTED" || status == "EXPIRED";
}

PnlRole pnl_role(const Order& o) {
    const std::optional<std::string_view> effect = position_effect(o);
    // The empty variant means no role, e.g. a FILLED order without an average price is left out.
    if (!effect || !finished(o) || !o.averagePrice) return {};
    if (*effect == "OPENING") {
        if (!o.filledQuantity || *o.filledQuantity == 0 || std::isnan(*o.filledQuantity) ||
            !o.instrument) {
            return {};
        }
        // The quantity is taken unsigned, so a fill of -3 gives an opening fill of 3.
        return OpeningFill{*o.averagePrice, std::fabs(*o.filledQuantity)};
    }
    if (*effect != "CLOSING") return {};
    // A missing quantity counts as 0, which the next check turns away.
    const double quantity = o.filledQuantity ? std::fabs(*o.filledQuantity) : 0.0;
    // Written so that a NaN quantity stays: it matches nothing and gets 0.
    if (quantity <= 0) return {};
    const std::optional<std::string>& key = order_key(o);
    if (!key || key->empty()) return {};
    // Any side other than exactly "BUY", an absent one included, counts as not buying.
    return ClosingOrder{*o.averagePrice, quantity, o.side == "BUY"};
}

}  // namespace ostrelin::tui
