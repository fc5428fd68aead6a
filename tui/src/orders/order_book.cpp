#include "orders/order_book.hpp"

#include <algorithm>
#include <atomic>

#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

namespace {

// Below this many new or moved rows, each is put in place; above, one sort is cheaper.
constexpr std::size_t kPlaceOneByOne = 32;

// Shared by every book, so a book assigned over another never repeats a generation.
std::atomic<std::uint64_t> next_generation{0};

// Longer keys first, then bytes descending: numeric ids run newest first.
bool key_before(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return b < a;
}

}  // namespace

const std::optional<std::string>& order_key(const Order& order) {
    return order.orderChainId ? order.orderChainId : order.orderId;
}

OrderBook::OrderBook(std::initializer_list<std::pair<std::string, Order>> orders) {
    for (const auto& [key, order] : orders) insert_or_assign(key, order);
}

bool OrderBook::row_before(const Stored& a, const Stored& b) {
    const std::string_view time_a = order_sort_key(a.order);
    const std::string_view time_b = order_sort_key(b.order);
    if (time_a != time_b) return time_b < time_a;
    return key_before(a.key, b.key);
}

std::size_t OrderBook::lower_row(const Stored& stored) const {
    return static_cast<std::size_t>(
        std::ranges::lower_bound(
            rows_, &stored, [](const Stored* a, const Stored* b) { return row_before(*a, *b); }) -
        rows_.begin());
}

void OrderBook::store(std::string key, Order order, std::vector<Stored*>& unplaced) {
    generation_ = ++next_generation;
    const auto found = orders_.find(key);
    if (found == orders_.end()) {
        const auto it = orders_.try_emplace(key, Stored{std::move(order), key}).first;
        unplaced.push_back(&it->second);
        return;
    }
    Stored& stored = found->second;
    if (stored.placed && order_sort_key(stored.order) != order_sort_key(order)) {
        stored.placed = false;
        unplaced.push_back(&stored);
    }
    stored.order = std::move(order);
}

void OrderBook::place(std::vector<Stored*>& unplaced) {
    if (unplaced.empty()) return;
    std::erase_if(rows_, [](const Stored* stored) { return !stored->placed; });
    const auto before = [](const Stored* a, const Stored* b) { return row_before(*a, *b); };
    if (unplaced.size() < kPlaceOneByOne) {
        for (const Stored* stored : unplaced) {
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(lower_row(*stored)), stored);
        }
    } else {
        std::ranges::sort(unplaced, before);
        const auto middle = rows_.size();
        rows_.insert(rows_.end(), unplaced.begin(), unplaced.end());
        std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(middle),
                           rows_.end(), before);
    }
    for (Stored* stored : unplaced) stored->placed = true;
}

void OrderBook::merge(std::vector<Order> orders) {
    std::vector<Stored*> unplaced;
    for (Order& order : orders) {
        const std::optional<std::string>& key = order_key(order);
        if (!key || key->empty()) continue;
        std::string copy = *key;
        store(std::move(copy), std::move(order), unplaced);
    }
    place(unplaced);
}

void OrderBook::insert_or_assign(std::string key, Order order) {
    std::vector<Stored*> unplaced;
    store(std::move(key), std::move(order), unplaced);
    place(unplaced);
}

void OrderBook::clear() {
    generation_ = ++next_generation;
    rows_.clear();
    orders_.clear();
}

std::optional<std::size_t> OrderBook::row_of(const std::string& key) const {
    const auto found = orders_.find(key);
    if (found == orders_.end()) return std::nullopt;
    return lower_row(found->second);
}

}  // namespace ostrelin::tui
