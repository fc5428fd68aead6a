/*
 * Keeps one instrument's opening fills and closing orders in two quantity trees, both ordered by
 * match_before, and works out each closing order's first-in-first-out P&L. Each add and remove
 * keeps a count of entries whose quantity is off the 1/1024 grid and clears matched_. pnl then
 * either finds a closing order's starting fill from the quantity of the closings before it, or,
 * when sums may be inexact, matches all closings once and reads the cached results.
 */
#include "orders/detail/fifo_ledger.hpp"

#include <algorithm>
#include <cmath>

namespace ostrelin::tui {

namespace {

// Below this an open fill counts as used up.
constexpr double kFillEpsilon = 0.0001;
// Multiples of 1/1024 add up exactly while their sum stays below 2^53 of
// them, and two of them never differ by less than kFillEpsilon but by 0.
constexpr double kGrid = 1024;
// 2^42 grid steps of 1/1024 make 2^52, which stays under the 2^53 bound given above.
constexpr double kExactTotal = 0x1p42;

bool exact_quantity(double quantity) {
    // 0.25 × 1024 = 256 is whole, so it is exact; 0.01 × 1024 = 10.24 is not. NaN and infinities
    // count as inexact.
    return std::isfinite(quantity) && std::floor(quantity * kGrid) == quantity * kGrid;
}

}  // namespace

void FifoLedger::add(const KeyedOrder* order, const OpeningFill& fill) {
    if (!exact_quantity(fill.quantity)) ++inexact_;
    fills_.insert(order, fill);
    matched_ = false;
}

void FifoLedger::add(const KeyedOrder* order, const ClosingOrder& closing) {
    if (!exact_quantity(closing.quantity)) ++inexact_;
    closings_.insert(order, Closing{closing});
    matched_ = false;
}

void FifoLedger::remove_fill(const KeyedOrder* order) {
    const auto found = fills_.find(order);
    if (found == fills_.end()) return;
    // The count is undone from the stored quantity, the same value add checked.
    if (!exact_quantity(found->second.quantity)) --inexact_;
    fills_.erase(order);
    matched_ = false;
}

void FifoLedger::remove_closing(const KeyedOrder* order) {
    const auto found = closings_.find(order);
    if (found == closings_.end()) return;
    if (!exact_quantity(found->second.quantity)) --inexact_;
    closings_.erase(order);
    matched_ = false;
}

bool FifoLedger::exact() const {
    return inexact_ == 0 && fills_.total() < kExactTotal && closings_.total() < kExactTotal;
}

FifoLedger::Front FifoLedger::front_at(double taken) const {
    const auto [before, fill] = fills_.at_position(taken);
    if (fill == fills_.end()) return {fill, 0};
    // What is left of that fill: with fills of 5 and 3 and 6 taken, the second fill starts at 5,
    // so 5 + 3 − 6 = 2 remain.
    return {fill, before + fill->second.quantity - taken};
}

double FifoLedger::take(Front& front, const ClosingOrder& closing) const {
    double remaining = closing.quantity;
    double sum = 0;
    while (remaining > 0 && front.fill != fills_.end()) {
        const OpeningFill& fill = front.fill->second;
        const double taken = std::min(remaining, front.left);
        // For a buy the gain per unit is the fill price minus the closing price; for a sell it is
        // the reverse, times the units taken from this fill.
        sum += (closing.buy ? fill.price - closing.average_price
                            : closing.average_price - fill.price) *
               taken;
        front.left -= taken;
        remaining -= taken;
        // A remainder under kFillEpsilon moves the front on, so float residue never holds it on a
        // spent fill.
        if (front.left < kFillEpsilon) {
            ++front.fill;
            if (front.fill != fills_.end()) front.left = front.fill->second.quantity;
        }
    }
    return sum;
}

void FifoLedger::match_all() const {
    Front front{fills_.begin(), fills_.empty() ? 0.0 : fills_.begin()->second.quantity};
    // All closings share one front in match order, so each starts where the one before it stopped.
    for (const auto& [entry, closing] : closings_) closing.pnl = take(front, closing);
    matched_ = true;
}

std::optional<double> FifoLedger::pnl(const KeyedOrder* order) const {
    if (fills_.empty()) return std::nullopt;
    if (!exact()) {
        if (!matched_) match_all();
        return closings_.find(order)->second.pnl;
    }
    // Exact path: the quantity of the earlier closings is exactly what they took from the fills,
    // so front_at places this one without matching the others.
    const auto [taken, closing] = closings_.find_with_before(order);
    Front front = front_at(taken);
    return take(front, closing->second);
}

}  // namespace ostrelin::tui
