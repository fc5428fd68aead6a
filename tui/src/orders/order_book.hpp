#pragma once
// Every order seen on a connection, by order key, with its newest-first row
// order and each instrument's realized P&L kept up to date as orders arrive
// instead of worked out again every frame.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orders/detail/fifo_ledger.hpp"
#include "records.hpp"

namespace ostrelin::tui {

class OrderBook {
public:
    OrderBook() = default;
    OrderBook(std::initializer_list<std::pair<std::string, Order>> orders);
    OrderBook(const OrderBook&) = delete;
    OrderBook& operator=(const OrderBook&) = delete;
    OrderBook(OrderBook&&) = default;
    OrderBook& operator=(OrderBook&&) = default;

    // Stores each order under its key, the later copy winning; orders whose
    // key is absent or empty are dropped.
    void merge(std::vector<Order> orders);
    // Stores `order` under `key` as given (the key is not checked).
    void insert_or_assign(const std::string& key, Order order);
    void clear();

    std::size_t size() const { return orders_.size(); }
    bool empty() const { return orders_.empty(); }
    bool contains(const std::string& key) const { return orders_.contains(key); }
    const Order& at(const std::string& key) const { return orders_.at(key).order; }

    // Rows in display order: latest time first, orders without a time last;
    // equal times by order key, so rows never swap between frames.
    const Order& row(std::size_t index) const { return at_row(index).order; }
    const std::string& row_key(std::size_t index) const { return *at_row(index).key; }
    // Row of the order stored under `key`.
    std::optional<std::size_t> row_of(const std::string& key) const;
    // Realized P&L of the row's order: present for a filled closing order of
    // an instrument that has opening fills today.
    std::optional<double> row_pnl(std::size_t index) const;
    // Changes with every stored order (and so with every P&L); lets views of
    // the book know they are stale.
    std::uint64_t generation() const { return generation_; }

private:
    struct Stored {
        Order order;
        // The map's own key.
        const std::string* key = nullptr;
        // In rows_ at its place.
        bool placed = false;
        // Its instrument's ledger while the order is an opening fill or a
        // closing order there.
        FifoLedger* ledger = nullptr;
        bool closing = false;
    };
    // Orders stored by one merge and not yet in their rows.
    struct Unplaced {
        std::vector<Stored*> orders;
        // Those of them still in rows_ at their old place.
        std::vector<const Stored*> moved;
        std::vector<FifoLedger*> ledgers;
    };

    void store(std::string key, Order order, Unplaced& unplaced);
    void place(Unplaced& unplaced);
    static bool row_before(const Stored& a, const Stored& b);
    // First slot of rows_ not after `stored`: its own slot once it is placed.
    std::size_t lower_slot(const Stored& stored) const;
    const Stored& at_row(std::size_t index) const { return *rows_[rows_.size() - 1 - index]; }
    static LedgerPlace ledger_place(const Stored& stored);
    void join_ledger(Stored& stored, Unplaced& unplaced);
    void leave_ledger(Stored& stored, Unplaced& unplaced);

    std::unordered_map<std::string, Stored> orders_;
    // Display order from the last row to the first, so that the newest order,
    // the usual one to arrive, is appended. Map nodes stay put, so the
    // pointers hold until clear().
    std::vector<const Stored*> rows_;
    // By instrument (orders without one count as instrument "").
    std::unordered_map<std::string, FifoLedger> ledgers_;
    std::uint64_t generation_ = 0;
};

}  // namespace ostrelin::tui
