#include "orders/order_book.hpp"

#include <algorithm>
#include <atomic>
#include <variant>

#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

namespace {

// Below this many new or moved rows, each is put in place; above, one sort is cheaper.
constexpr std::size_t kPlaceOneByOne = 32;

// Shared by every book, so a book assigned over another never repeats a generation.
std::atomic<std::uint64_t> next_generation{0};

const std::string& instrument_of(const Order& order) {
    static const std::string none;
    return order.instrument ? *order.instrument : none;
}

}  // namespace

OrderBook::OrderBook(std::initializer_list<std::pair<std::string, Order>> orders) {
    for (const auto& [key, order] : orders) insert_or_assign(key, order);
}

bool OrderBook::row_before(const Stored& a, const Stored& b) {
    const std::string_view time_a = order_sort_key(a.order);
    const std::string_view time_b = order_sort_key(b.order);
    if (time_a != time_b) return time_b < time_a;
    return tie_key_before(*a.key, *b.key);
}

std::size_t OrderBook::lower_slot(const Stored& stored) const {
    return static_cast<std::size_t>(
        std::ranges::lower_bound(
            rows_, &stored, [](const Stored* a, const Stored* b) { return row_before(*b, *a); }) -
        rows_.begin());
}

LedgerPlace OrderBook::ledger_place(const Stored& stored) {
    return {order_sort_key(stored.order), stored.key};
}

void OrderBook::join_ledger(Stored& stored, Unplaced& unplaced) {
    const PnlRole role = pnl_role(stored.order);
    if (std::holds_alternative<std::monostate>(role)) return;
    FifoLedger& ledger = ledgers_[instrument_of(stored.order)];
    if (const auto* fill = std::get_if<OpeningFill>(&role)) {
        ledger.add(ledger_place(stored), *fill);
    } else {
        ledger.add(ledger_place(stored), std::get<ClosingOrder>(role));
    }
    stored.ledger = &ledger;
    stored.closing = std::holds_alternative<ClosingOrder>(role);
    unplaced.ledgers.push_back(&ledger);
}

// Before the order changes: its entry names the texts of the order as it is.
void OrderBook::leave_ledger(Stored& stored, Unplaced& unplaced) {
    if (!stored.ledger) return;
    if (stored.closing) {
        stored.ledger->remove_closing(ledger_place(stored));
    } else {
        stored.ledger->remove_fill(ledger_place(stored));
    }
    unplaced.ledgers.push_back(stored.ledger);
    stored.ledger = nullptr;
    stored.closing = false;
}

void OrderBook::store(std::string key, Order order, Unplaced& unplaced) {
    generation_ = ++next_generation;
    const auto found = orders_.find(key);
    if (found == orders_.end()) {
        const auto it = orders_.try_emplace(std::move(key), Stored{std::move(order)}).first;
        it->second.key = &it->first;
        unplaced.orders.push_back(&it->second);
        join_ledger(it->second, unplaced);
        return;
    }
    Stored& stored = found->second;
    if (stored.placed && order_sort_key(stored.order) != order_sort_key(order)) {
        stored.placed = false;
        unplaced.orders.push_back(&stored);
        unplaced.moved.push_back(&stored);
    }
    leave_ledger(stored, unplaced);
    stored.order = std::move(order);
    join_ledger(stored, unplaced);
}

void OrderBook::place(Unplaced& unplaced) {
    if (unplaced.moved.size() < kPlaceOneByOne) {
        // Looking for the pointers does not touch the orders themselves.
        for (const Stored* stored : unplaced.moved) std::erase(rows_, stored);
    } else {
        std::erase_if(rows_, [](const Stored* stored) { return !stored->placed; });
    }
    const auto after = [](const Stored* a, const Stored* b) { return row_before(*b, *a); };
    if (unplaced.orders.size() < kPlaceOneByOne) {
        for (Stored* stored : unplaced.orders) {
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(lower_slot(*stored)), stored);
            stored->placed = true;
        }
    } else {
        std::ranges::sort(unplaced.orders, after);
        const auto middle = rows_.size();
        rows_.insert(rows_.end(), unplaced.orders.begin(), unplaced.orders.end());
        std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(middle),
                           rows_.end(), after);
        for (Stored* stored : unplaced.orders) stored->placed = true;
    }
    for (FifoLedger* ledger : unplaced.ledgers) ledger->settle();
}

void OrderBook::merge(std::vector<Order> orders) {
    Unplaced unplaced;
    for (Order& order : orders) {
        const std::optional<std::string>& key = order_key(order);
        if (!key || key->empty()) continue;
        std::string copy = *key;
        store(std::move(copy), std::move(order), unplaced);
    }
    place(unplaced);
}

void OrderBook::insert_or_assign(const std::string& key, Order order) {
    Unplaced unplaced;
    store(key, std::move(order), unplaced);
    place(unplaced);
}

void OrderBook::clear() {
    generation_ = ++next_generation;
    rows_.clear();
    orders_.clear();
    ledgers_.clear();
}

std::optional<std::size_t> OrderBook::row_of(const std::string& key) const {
    const auto found = orders_.find(key);
    if (found == orders_.end()) return std::nullopt;
    return rows_.size() - 1 - lower_slot(found->second);
}

std::optional<double> OrderBook::row_pnl(std::size_t index) const {
    const Stored& stored = at_row(index);
    if (!stored.closing || !stored.ledger) return std::nullopt;
    return stored.ledger->pnl(ledger_place(stored));
}

}  // namespace ostrelin::tui
