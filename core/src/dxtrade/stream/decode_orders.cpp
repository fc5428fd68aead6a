// ORDERS: the orders as read, completed from the envelope and their own fields.
#include "dxtrade/stream/decoders.hpp"
#include "dxtrade/stream/time_text.hpp"
#include "dxtrade/wire/orders.hpp"

namespace ostrelin::dxtrade::decode {

namespace {

// Fills only what the server left out; a field it sent is never replaced.
void complete_order(Order& order, const std::string& account_id) {
    if (!order.account && !account_id.empty()) order.account = account_id;
    if (!order.instrument && order.instruments && order.instruments->is_object() &&
        !order.instruments->empty()) {
        // Object keys are held in ascending byte order.
        order.instrument = order.instruments->begin().key();
    }
    if (!order.side && order.quantity) order.side = *order.quantity < 0 ? "SELL" : "BUY";
    if (!order.tif && order.timeInForce) order.tif = order.timeInForce;
    if (!order.issueTime && order.createdTime) order.issueTime = format_epoch_ms(*order.createdTime);
    if (!order.transactionTime) {
        if (order.lastFillTime) {
            order.transactionTime = format_epoch_ms(*order.lastFillTime);
        } else if (order.modifiedTime) {
            order.transactionTime = format_epoch_ms(*order.modifiedTime);
        }
    }
}

}  // namespace

Decoded orders(const nlohmann::json& body, const Context& context) {
    if (!body.is_array()) return std::nullopt;
    auto read = read_orders(body);
    if (!read) return std::nullopt;
    for (Order& order : *read) complete_order(order, context.account_id);
    return dx_event::Orders{context.account_id, std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
