#include "orders/detail/fifo_ledger.hpp"

#include <algorithm>
#include <iterator>

#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

namespace {

// Below this an open fill counts as used up.
constexpr double kFillEpsilon = 0.0001;

bool before(const LedgerPlace& a, const LedgerPlace& b) {
    if (a.time != b.time) return a.time < b.time;
    return tie_key_before(*a.key, *b.key);
}

template <class Entries>
auto place_of(Entries& entries, const LedgerPlace& place) {
    return std::ranges::lower_bound(entries, place, before, [](const auto& e) { return e.place; });
}

template <class Entries>
std::size_t index_of(const Entries& entries, typename Entries::const_iterator at) {
    return static_cast<std::size_t>(std::distance(entries.begin(), at));
}

}  // namespace

void FifoLedger::fills_changed_at(std::size_t index) {
    // The settled closing orders before unsettled_ reach further and further
    // into the fills; those that looked at none from `index` on stay as they are.
    const auto first_moved = std::partition_point(
        closings_.begin(), closings_.begin() + static_cast<std::ptrdiff_t>(unsettled_),
        [&](const Closing& c) { return c.reach <= index; });
    unsettled_ = index_of(closings_, first_moved);
}

void FifoLedger::add(LedgerPlace place, const OpeningFill& fill) {
    const auto at = place_of(fills_, place);
    fills_changed_at(index_of(fills_, at));
    fills_.insert(at, Fill{place, fill});
}

void FifoLedger::remove_fill(LedgerPlace place) {
    const auto at = place_of(fills_, place);
    fills_changed_at(index_of(fills_, at));
    fills_.erase(at);
}

void FifoLedger::add(LedgerPlace place, const ClosingOrder& closing) {
    const auto at = place_of(closings_, place);
    unsettled_ = std::min(unsettled_, index_of(closings_, at));
    closings_.insert(at, Closing{place, closing});
}

void FifoLedger::remove_closing(LedgerPlace place) {
    const auto at = place_of(closings_, place);
    unsettled_ = std::min(unsettled_, index_of(closings_, at));
    closings_.erase(at);
}

void FifoLedger::match(Closing& closing, Front& front, std::size_t& reach) const {
    const ClosingOrder& order = closing.order;
    double remaining = order.quantity;
    double sum = 0;
    while (remaining > 0 && front.fill < fills_.size()) {
        const OpeningFill& fill = fills_[front.fill].fill;
        double left = front.partial ? front.left : fill.quantity;
        const double take = std::min(remaining, left);
        sum += (order.buy ? fill.price - order.average_price : order.average_price - fill.price) *
               take;
        left -= take;
        remaining -= take;
        reach = std::max(reach, front.fill + 1);
        if (left < kFillEpsilon) {
            front = Front{front.fill + 1};
        } else {
            front.left = left;
            front.partial = true;
        }
    }
    if (remaining > 0) reach = std::string::npos;
    closing.pnl = sum;
    closing.after = front;
    closing.reach = reach;
}

void FifoLedger::settle() {
    if (unsettled_ >= closings_.size()) return;
    Front front;
    std::size_t reach = 0;
    if (unsettled_ > 0) {
        front = closings_[unsettled_ - 1].after;
        reach = closings_[unsettled_ - 1].reach;
    }
    for (auto c = closings_.begin() + static_cast<std::ptrdiff_t>(unsettled_); c != closings_.end();
         ++c) {
        match(*c, front, reach);
    }
    unsettled_ = closings_.size();
}

std::optional<double> FifoLedger::pnl(LedgerPlace place) const {
    if (fills_.empty()) return std::nullopt;
    return place_of(closings_, place)->pnl;
}

}  // namespace ostrelin::tui
