#pragma once
// ORDERS bodies: orders with their legs, ids and amounts read leniently.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read_result.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

// The ORDERS body: a JSON array of orders; one bad order fails the whole body.
json::ReadResult<std::vector<Order>> read_orders(nlohmann::json body);
// One element of an ORDERS body, taken over.
json::ReadResult<Order> read_order(nlohmann::json& element);

// The value of an order's `legs`: null gives no list, an array a list of legs.
json::ReadResult<std::optional<std::vector<OrderLeg>>> read_order_legs(nlohmann::json value);

}  // namespace ostrelin::dxtrade
