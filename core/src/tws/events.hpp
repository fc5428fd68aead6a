#pragma once
// What the order-related subscriptions deliver.

#include <variant>

#include "tws/records.hpp"

namespace ostrelin::tws {

// The order-update subscription and a cancellation's responses.
using OrderEvent = std::variant<OrderStatus, OpenOrder, Execution, CommissionReport, Notice>;
// The responses of the all-open-orders request.
using OpenOrdersEvent = std::variant<OrderStatus, OpenOrder>;

}  // namespace ostrelin::tws
