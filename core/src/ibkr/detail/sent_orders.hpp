#pragma once
// The orders this connection placed, as sent, by order id: TWS refuses an
// order with an error that names nothing but its id.

#include <mutex>
#include <optional>
#include <unordered_map>

#include "order_request.hpp"

namespace ostrelin::ibkr {

class SentOrders {
public:
    // `order.account_id` holds the account the order went to.
    void add(int order_id, OrderRequest order) {
        std::lock_guard lock(mutex_);
        orders_.insert_or_assign(order_id, std::move(order));
    }

    std::optional<OrderRequest> find(int order_id) const {
        std::lock_guard lock(mutex_);
        const auto it = orders_.find(order_id);
        if (it == orders_.end()) return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<int, OrderRequest> orders_;
};

}  // namespace ostrelin::ibkr
