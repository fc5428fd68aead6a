/*
 * Groups orders into one update per account, keeping first-appearance order both among the updates
 * and within each one.
 */
#include "orders_by_account.hpp"

#include <algorithm>
#include <string>

namespace ostrelin {

std::vector<update::Orders> orders_by_account(std::vector<Order> orders,
                                              std::string_view fallback) {
    std::vector<update::Orders> updates;
    for (auto& order : orders) {
        // An account that is absent or empty is filed under fallback.
        const std::string account =
            order.account && !order.account->empty() ? *order.account : std::string(fallback);
        // Linear search over the updates built so far, so cost grows with accounts times orders.
        auto it = std::ranges::find(updates, account, &update::Orders::account_id);
        if (it == updates.end()) it = updates.insert(updates.end(), update::Orders{account, {}});
        // Orders are moved out of the by-value vector.
        it->orders.push_back(std::move(order));
    }
    return updates;
}

}  // namespace ostrelin
