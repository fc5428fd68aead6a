#pragma once
// One instrument's opening fills and closing orders in matching order, and
// each closing order's realized P&L.
//
// Every closing order of the day is matched against the opening fills of the
// whole day, oldest first, in the closing orders' own order: what one takes
// is gone for the next. So the closing orders before one have taken the
// first Q of the fills, Q the sum of their quantities (or all, when that is
// more): its P&L starts there, found in O(log n) however the day changed.
// That holds while the quantities add up exactly and no remainder falls
// under the 0.0001 at which a fill counts as used up; when a quantity would
// break it (a hundredth of a share, a NaN), the instrument's closing orders
// are matched one after another, once after each change.

#include <cstddef>
#include <optional>

#include "orders/detail/order_sort.hpp"
#include "orders/detail/quantity_tree.hpp"
#include "orders/realized_pnl.hpp"

namespace ostrelin::tui {

class FifoLedger {
public:
    // Entries are known by their orders, which must stay as they are (and
    // alive) until the entry is removed.
    void add(const KeyedOrder* order, const OpeningFill& fill);
    void add(const KeyedOrder* order, const ClosingOrder& closing);
    void remove_fill(const KeyedOrder* order);
    void remove_closing(const KeyedOrder* order);

    // The P&L of the closing order; absent while the instrument has no
    // opening fill at all.
    std::optional<double> pnl(const KeyedOrder* order) const;

private:
    struct MatchedBefore {
        bool operator()(const KeyedOrder* a, const KeyedOrder* b) const {
            return match_before(*a, *b);
        }
    };
    struct Closing : ClosingOrder {
        // Set by match_all.
        mutable double pnl = 0;
    };
    using Fills = QuantityTree<const KeyedOrder*, OpeningFill, MatchedBefore>;
    using Closings = QuantityTree<const KeyedOrder*, Closing, MatchedBefore>;
    // The first fill not used up and what is left of it.
    struct Front {
        Fills::const_iterator fill;
        double left = 0;
    };

    bool exact() const;
    Front front_at(double taken) const;
    // What `closing` takes from the front on, as the front moves past it.
    double take(Front& front, const ClosingOrder& closing) const;
    void match_all() const;

    Fills fills_;
    Closings closings_;
    // Entries whose quantity the sums cannot hold exactly.
    std::size_t inexact_ = 0;
    // match_all's values hold for the entries as they are.
    mutable bool matched_ = false;
};

}  // namespace ostrelin::tui
