#pragma once
// Every order seen on a connection, by order key, with its newest-first row
// order and each instrument's realized P&L kept up to date as orders arrive
// instead of worked out again every frame. Storing an order, finding a row
// and a row's P&L each take O(log n), whatever order the orders come in.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records.hpp"
#include "state.hpp"

namespace ostrelin::tui {

class OrderBook {
public:
    OrderBook();
    OrderBook(std::initializer_list<std::pair<std::string, Order>> orders);
    ~OrderBook();
    OrderBook(const OrderBook&) = delete;
    OrderBook& operator=(const OrderBook&) = delete;
    // Moves swap, so a book moved from stays usable.
    OrderBook(OrderBook&& other) noexcept;
    OrderBook& operator=(OrderBook&& other) noexcept;

    // Stores the order under its key in place of the copy there, keeping the
    // order itself (not a copy); an order whose key is absent or empty is dropped.
    void merge(SharedOrder order);
    // merge() of each order in turn, so the later copy wins.
    void merge(std::vector<Order> orders);
    // Stores `order` under `key` as given (the key is not checked).
    void insert_or_assign(const std::string& key, Order order);
    void clear();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool contains(const std::string& key) const;
    const Order& at(const std::string& key) const;

    // Rows in display order: latest time first, orders without a time last;
    // equal times by order key, so rows never swap between frames.
    const Order& row(std::size_t index) const;
    const std::string& row_key(std::size_t index) const;
    // Row of the order stored under `key`.
    std::optional<std::size_t> row_of(const std::string& key) const;
    // Realized P&L of the row's order: present for a filled closing order of
    // an instrument that has opening fills today.
    std::optional<double> row_pnl(std::size_t index) const;
    // Changes with every stored order (and so with every P&L); lets views of
    // the book know they are stale.
    std::uint64_t generation() const { return generation_; }

private:
    // The map, the rows and the ledgers.
    struct Index;
    std::unique_ptr<Index> index_;
    std::uint64_t generation_ = 0;

    void store(const std::string& key, SharedOrder order);
};

}  // namespace ostrelin::tui
