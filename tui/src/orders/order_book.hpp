#pragma once
// Every order seen on a connection, by order key, with its newest-first row
// order kept up to date as orders arrive instead of re-sorted every frame.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records.hpp"

namespace ostrelin::tui {

class OrderBook {
    struct Stored;

public:
    // The orders of one instrument (orders without one count as instrument ""),
    // and the generation of their last change.
    struct InstrumentOrders {
        std::uint64_t generation = 0;
        std::vector<const Stored*> orders;
    };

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
    const Order& row(std::size_t index) const { return rows_[index]->order; }
    const std::string& row_key(std::size_t index) const { return *rows_[index]->key; }
    // Row of the order stored under `key`.
    std::optional<std::size_t> row_of(const std::string& key) const;
    // Changes with every stored order; lets views of the book know they are stale.
    std::uint64_t generation() const { return generation_; }
    // Every instrument with orders in the book.
    const std::unordered_map<std::string, InstrumentOrders>& instruments() const {
        return instruments_;
    }
    // The orders of `instrument` in display order.
    std::vector<const Order*> instrument_rows(const std::string& instrument) const;

private:
    struct Stored {
        Order order;
        // The map's own key.
        const std::string* key = nullptr;
        // In rows_ at its place.
        bool placed = false;
    };
    // Stores one order; a new row or a changed time leaves rows_ to be placed.
    void store(std::string key, Order order, std::vector<Stored*>& unplaced);
    void place(std::vector<Stored*>& unplaced);
    static bool row_before(const Stored& a, const Stored& b);
    // First row not before `stored`: its own row once it is placed.
    std::size_t lower_row(const Stored& stored) const;
    void join_instrument(const Stored& stored);
    void leave_instrument(const Stored& stored);

    std::unordered_map<std::string, Stored> orders_;
    // Display order; map nodes stay put, so the pointers hold until clear().
    std::vector<const Stored*> rows_;
    std::unordered_map<std::string, InstrumentOrders> instruments_;
    std::uint64_t generation_ = 0;
};

}  // namespace ostrelin::tui
