#pragma once
// What the server's reply to an order says: a 200 whose body reports the
// order REJECTED is a refusal in the server's own form, not a success.

#include <string>

#include "broker.hpp"
#include "error.hpp"

namespace ostrelin::dxtrade {

// Shown when no reason comes with a rejection.
inline constexpr std::string_view kNoRejectReason = "no reason given";

// A body that is a JSON object with "status":"REJECTED" gives
// Error::order("rejected: {rejectReason}"); anything else is the placed
// order with the body as its reply and, when the body names it, the
// "orderId" (a JSON string or integer) as its id.
Result<PlacedOrder> read_order_reply(std::string body);

}  // namespace ostrelin::dxtrade
