/*
 * Implements OrderBook over a private Index. An unordered_map owns each order by key, an
 * order-statistics tree of pointers into that map gives display rows by index and a row's index,
 * and one FifoLedger per instrument holds pointers to the orders that take part in realized P&L.
 * Every change goes through Index::store, which takes the old copy out of the rows (when its time
 * text changes) and out of its ledger before putting the new order in, because both find entries
 * by the order they hold. Each store or clear draws a new generation from one global counter.
 */
#include "orders/order_book.hpp"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <atomic>
#include <unordered_map>
#include <variant>

#include "orders/detail/fifo_ledger.hpp"
#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

namespace {

// Shared by every book, so a book assigned over another never repeats a generation.
std::atomic<std::uint64_t> next_generation{0};

// Returns a reference, so the fallback is a static that outlives every caller.
const std::string& instrument_of(const Order& order) {
    static const std::string none;
    return order.instrument ? *order.instrument : none;
}

}  // namespace

struct OrderBook::Index {
    // The order and the map's own key.
    struct Stored : KeyedOrder {
        // Its instrument's ledger while it is an opening fill or a closing order there.
        FifoLedger* ledger = nullptr;
        // Tells leave_ledger which of the ledger's lists holds the entry: the closings when true,
        // the fills otherwise.
        bool closing = false;
    };
    struct RowBefore {
        bool operator()(const Stored* a, const Stored* b) const {
            const std::string_view time_a = order_sort_key(*a->order);
            const std::string_view time_b = order_sort_key(*b->order);
            // Reversed for newest first; the empty time is smallest, so those orders go last.
            if (time_a != time_b) return time_b < time_a;
            return tie_key_before(*a->key, *b->key);
        }
    };
    // Display order: a row by its index, and a row's index, each in O(log n).
    using Rows =
        __gnu_pbds::tree<const Stored*, __gnu_pbds::null_type, RowBefore, __gnu_pbds::rb_tree_tag,
                         __gnu_pbds::tree_order_statistics_node_update>;

    // Map nodes stay put, so the rows' and the ledgers' pointers into them
    // hold until clear().
    std::unordered_map<std::string, Stored> orders;
    Rows rows;
    // By instrument (orders without one count as instrument "").
    std::unordered_map<std::string, FifoLedger> ledgers;

    // find_by_order gives the index-th row in display order; index must be below the row count.
    const Stored& at_row(std::size_t index) const { return **rows.find_by_order(index); }

    void store(const std::string& key, SharedOrder order) {
        // try_emplace builds a blank Stored only for a new key.
        const auto [it, inserted] = orders.try_emplace(key);
        Stored& stored = it->second;
        bool in_rows = false;
        if (inserted) {
            // Points at the map's own key string, which stays put while the node lives.
            stored.key = &it->first;
        } else {
            // The rows and the ledger find it by the texts of the order it holds now.
            in_rows = order_sort_key(*stored.order) == order_sort_key(*order);
            if (!in_rows) rows.erase(&stored);
            // Leaves the ledger before the swap for the same reason: the ledger's ordering reads
            // the old order.
            leave_ledger(stored);
        }
        stored.order = std::move(order);
        if (!in_rows) rows.insert(&stored);
        join_ledger(stored);
    }

    void join_ledger(Stored& stored) {
        const PnlRole role = pnl_role(*stored.order);
        if (std::holds_alternative<std::monostate>(role)) return;
        // operator[] creates an empty ledger on first use; ledgers are dropped only by clear().
        FifoLedger& ledger = ledgers[instrument_of(*stored.order)];
        if (const auto* fill = std::get_if<OpeningFill>(&role)) {
            ledger.add(&stored, *fill);
        } else {
            ledger.add(&stored, std::get<ClosingOrder>(role));
        }
        stored.ledger = &ledger;
        stored.closing = std::holds_alternative<ClosingOrder>(role);
    }

    void leave_ledger(Stored& stored) {
        if (!stored.ledger) return;
        if (stored.closing) {
            stored.ledger->remove_closing(&stored);
        } else {
            stored.ledger->remove_fill(&stored);
        }
        stored.ledger = nullptr;
        stored.closing = false;
    }

    void clear() {
        rows.clear();
        // The rows and ledgers are cleared before the map whose entries they point to.
        ledgers.clear();
        orders.clear();
    }
};

OrderBook::OrderBook() : index_(std::make_unique<Index>()) {}

OrderBook::OrderBook(std::initializer_list<std::pair<std::string, Order>> orders) : OrderBook() {
    for (const auto& [key, order] : orders) insert_or_assign(key, order);
}

OrderBook::~OrderBook() = default;

// Delegates to the default constructor, so other ends up with a fresh empty index after the swap.
OrderBook::OrderBook(OrderBook&& other) noexcept : OrderBook() { *this = std::move(other); }

OrderBook& OrderBook::operator=(OrderBook&& other) noexcept {
    std::swap(index_, other.index_);
    std::swap(generation_, other.generation_);
    return *this;
}

void OrderBook::store(const std::string& key, SharedOrder order) {
    // Pre-increment makes the first generation 1, so a stored book never shows the initial 0.
    generation_ = ++next_generation;
    index_->store(key, std::move(order));
}

void OrderBook::merge(SharedOrder order) {
    const std::optional<std::string>& key = order_key(*order);
    // Keyless orders are dropped, and the generation stays unchanged.
    if (!key || key->empty()) return;
    store(*key, std::move(order));
}

void OrderBook::merge(std::vector<Order> orders) {
    for (Order& order : orders) merge(std::make_shared<const Order>(std::move(order)));
}

void OrderBook::insert_or_assign(const std::string& key, Order order) {
    store(key, std::make_shared<const Order>(std::move(order)));
}

void OrderBook::clear() {
    generation_ = ++next_generation;
    index_->clear();
}

std::size_t OrderBook::size() const { return index_->orders.size(); }

bool OrderBook::contains(const std::string& key) const { return index_->orders.contains(key); }

const Order& OrderBook::at(const std::string& key) const { return *index_->orders.at(key).order; }

const Order& OrderBook::row(std::size_t index) const { return *index_->at_row(index).order; }

const std::string& OrderBook::row_key(std::size_t index) const {
    return *index_->at_row(index).key;
}

std::optional<std::size_t> OrderBook::row_of(const std::string& key) const {
    const auto found = index_->orders.find(key);
    if (found == index_->orders.end()) return std::nullopt;
    // order_of_key counts the rows before this one, which is its index.
    return index_->rows.order_of_key(&found->second);
}

std::optional<double> OrderBook::row_pnl(std::size_t index) const {
    const Index::Stored& stored = index_->at_row(index);
    // Only closing orders placed in a ledger have a P&L; fills and other orders give none.
    if (!stored.closing || !stored.ledger) return std::nullopt;
    return stored.ledger->pnl(&stored);
}

}  // namespace ostrelin::tui
