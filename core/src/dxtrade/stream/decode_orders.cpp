// ORDERS: the orders as read, completed from the envelope and their own fields.
#include "dxtrade/stream/detail/complete_order.hpp"
#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/wire/orders.hpp"

namespace ostrelin::dxtrade::decode {

Decoded orders(const nlohmann::json& body, const Context& context) {
    if (!body.is_array()) return std::nullopt;
    auto read = read_orders(body);
    if (!read) return std::nullopt;
    for (Order& order : *read) complete_order(order, context.account_id);
    return dx_event::Orders{context.account_id, std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
