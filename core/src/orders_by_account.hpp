#pragma once
// Orders of several accounts, as the updates that name each one's account.

#include <string_view>
#include <vector>

#include "broker_update.hpp"
#include "records.hpp"

namespace ostrelin {

// One Orders update per account the orders name, in order of first
// appearance; an order naming none goes under `fallback`.
std::vector<update::Orders> orders_by_account(std::vector<Order> orders, std::string_view fallback);

}  // namespace ostrelin
