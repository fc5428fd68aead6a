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
    return key_before(*a.key, *b.key);
}

std::size_t OrderBook::lower_row(const Stored& stored) const {
    return static_cast<std::size_t>(
        std::ranges::lower_bound(
            rows_, &stored, [](const Stored* a, const Stored* b) { return row_before(*a, *b); }) -
        rows_.begin());
}

void OrderBook::join_instrument(const Stored& stored) {
    InstrumentOrders& group = instruments_[instrument_of(stored.order)];
    group.generation = generation_;
    group.orders.push_back(&stored);
}

void OrderBook::leave_instrument(const Stored& stored) {
    const auto group = instruments_.find(instrument_of(stored.order));
    std::erase(group->second.orders, &stored);
    if (group->second.orders.empty()) {
        instruments_.erase(group);
    } else {
        group->second.generation = generation_;
    }
}

void OrderBook::store(std::string key, Order order, std::vector<Stored*>& unplaced) {
    generation_ = ++next_generation;
    const auto found = orders_.find(key);
    if (found == orders_.end()) {
        const auto it = orders_.try_emplace(std::move(key), Stored{std::move(order)}).first;
        it->second.key = &it->first;
        unplaced.push_back(&it->second);
        join_instrument(it->second);
        return;
    }
    Stored& stored = found->second;
    if (stored.placed && order_sort_key(stored.order) != order_sort_key(order)) {
        stored.placed = false;
        unplaced.push_back(&stored);
    }
    if (instrument_of(stored.order) == instrument_of(order)) {
        instruments_.at(instrument_of(order)).generation = generation_;
        stored.order = std::move(order);
    } else {
        leave_instrument(stored);
        stored.order = std::move(order);
        join_instrument(stored);
    }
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

void OrderBook::insert_or_assign(const std::string& key, Order order) {
    std::vector<Stored*> unplaced;
    store(key, std::move(order), unplaced);
    place(unplaced);
}

void OrderBook::clear() {
    generation_ = ++next_generation;
    rows_.clear();
    instruments_.clear();
    orders_.clear();
}

std::vector<const Order*> OrderBook::instrument_rows(const std::string& instrument) const {
    const auto group = instruments_.find(instrument);
    if (group == instruments_.end()) return {};
    std::vector<const Stored*> members = group->second.orders;
    std::ranges::sort(members, [](const Stored* a, const Stored* b) { return row_before(*a, *b); });
    std::vector<const Order*> rows;
    rows.reserve(members.size());
    for (const Stored* stored : members) rows.push_back(&stored->order);
    return rows;
}

std::optional<std::size_t> OrderBook::row_of(const std::string& key) const {
    const auto found = orders_.find(key);
    if (found == orders_.end()) return std::nullopt;
    return lower_row(found->second);
}

}  // namespace ostrelin::tui
