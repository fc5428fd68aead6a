#include "orders/realized_pnl.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

namespace {

struct OpenFill {
    double price;
    double quantity;
};

// Below this an open fill counts as used up.
constexpr double kFillEpsilon = 0.0001;

std::optional<std::string_view> position_effect(const Order& order) {
    if (!order.legs || order.legs->empty() || !order.legs->front().positionEffect)
        return std::nullopt;
    return *order.legs->front().positionEffect;
}

bool finished(const Order& order) { return order.status && is_finished_status(*order.status); }

}  // namespace

bool is_finished_status(std::string_view status) {
    return status == "FILLED" || status == "COMPLETED" || status == "CANCELLED" ||
           status == "CANCELED" || status == "REJECTED" || status == "EXPIRED";
}

PnlByOrderKey realized_pnl(std::span<const Order* const> newest_first) {
    std::vector<const Order*> oldest_first(newest_first.begin(), newest_first.end());
    std::ranges::stable_sort(oldest_first, [](const Order* a, const Order* b) {
        return compare_orders_oldest_first(*a, *b);
    });

    std::unordered_map<std::string, std::deque<OpenFill>> open_fills;
    for (const Order* o : oldest_first) {
        if (position_effect(*o) != "OPENING" || !finished(*o) || !o->averagePrice ||
            !o->filledQuantity || *o->filledQuantity == 0 || std::isnan(*o->filledQuantity) ||
            !o->instrument) {
            continue;
        }
        open_fills[*o->instrument].push_back({*o->averagePrice, std::fabs(*o->filledQuantity)});
    }

    PnlByOrderKey pnl;
    for (const Order* o : oldest_first) {
        if (position_effect(*o) != "CLOSING" || !finished(*o) || !o->averagePrice) continue;
        double remaining = o->filledQuantity ? std::fabs(*o->filledQuantity) : 0.0;
        if (remaining <= 0) continue;
        const std::optional<std::string>& key = order_key(*o);
        if (!key || key->empty() || open_fills.empty()) continue;
        const auto fills = open_fills.find(o->instrument.value_or(""));
        if (fills == open_fills.end()) continue;
        const bool buy = o->side == "BUY";
        double sum = 0;
        while (remaining > 0 && !fills->second.empty()) {
            OpenFill& fill = fills->second.front();
            const double take = std::min(remaining, fill.quantity);
            sum += (buy ? fill.price - *o->averagePrice : *o->averagePrice - fill.price) * take;
            fill.quantity -= take;
            remaining -= take;
            if (fill.quantity < kFillEpsilon) fills->second.pop_front();
        }
        pnl[*key] = sum;
    }
    return pnl;
}

bool RealizedPnlView::update_instruments(const OrderBook& book) {
    if (!by_instrument_) {
        instruments_.clear();
        pnl_.clear();
        by_instrument_ = true;
    }
    const auto& current = book.instruments();
    std::erase_if(instruments_, [&](const auto& entry) {
        const auto found = current.find(entry.first);
        if (found != current.end() && found->second.generation == entry.second.generation)
            return false;
        for (const std::string& key : entry.second.keys) pnl_.erase(key);
        return true;
    });
    for (const auto& [name, orders] : current) {
        const auto [cached, added] = instruments_.try_emplace(name);
        if (!added) continue;
        cached->second.generation = orders.generation;
        for (auto& [key, value] : realized_pnl(book.instrument_rows(name))) {
            if (!pnl_.try_emplace(key, value).second) {
                by_instrument_ = false;
                return false;
            }
            cached->second.keys.push_back(key);
        }
    }
    return true;
}

const PnlByOrderKey& RealizedPnlView::of(const OrderBook& book) {
    if (generation_ == book.generation()) return pnl_;
    generation_ = book.generation();
    if (update_instruments(book)) return pnl_;
    std::vector<const Order*> rows;
    rows.reserve(book.size());
    for (std::size_t i = 0; i < book.size(); ++i) rows.push_back(&book.row(i));
    pnl_ = realized_pnl(rows);
    return pnl_;
}

}  // namespace ostrelin::tui
