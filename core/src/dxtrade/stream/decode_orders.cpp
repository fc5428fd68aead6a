// ORDERS: the orders as read, completed from the envelope and their own fields.
#include "dxtrade/stream/detail/complete_order.hpp"
#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/stream/detail/list_elements.hpp"
#include "dxtrade/wire/orders.hpp"

namespace ostrelin::dxtrade::decode {

Decoded orders(nlohmann::json& body, const Context& context) {
    auto read = read_elements<Order>(body, context, read_order);
    if (!read) return not_read(std::move(read.error()));
    for (Order& order : read->records) complete_order(order, context.account_id);
    return dx_event::Orders{context.account_id, std::move(read->records)};
}

}  // namespace ostrelin::dxtrade::decode
