/*
 * Turns the order enums into the texts brokers send and screens show.
 */
#include "order_request.hpp"

namespace ostrelin {

// Any side other than Buy yields SELL.
std::string_view to_text(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }

std::string_view to_text(OrderType type) { return type == OrderType::Limit ? "LIMIT" : "MARKET"; }

std::string_view to_text(TimeInForce tif) { return tif == TimeInForce::Day ? "DAY" : "GTC"; }

}  // namespace ostrelin
