/*
 * Fills gaps in a decoded ORDERS element from the envelope account and the order's own wire
 * fields. Each field is set only when it is empty and a source for it exists.
 */
#include "dxtrade/stream/detail/complete_order.hpp"

#include "json/value_text.hpp"
#include "util/iso_time.hpp"

namespace ostrelin::dxtrade {

void complete_order(Order& order, const std::string& account_id) {
    if (!order.account && !account_id.empty()) order.account = account_id;
    if (!order.instrument && order.instruments) {
        order.instrument = json::first_object_key(order.instruments->text());
    }
    // The side follows the quantity's sign: -100 gives SELL, while 100 or 0 gives BUY.
    if (!order.side && order.quantity) order.side = *order.quantity < 0 ? "SELL" : "BUY";
    if (!order.tif && order.timeInForce) order.tif = order.timeInForce;
    if (!order.issueTime && order.createdTime)
        order.issueTime = format_epoch_ms(*order.createdTime);
    if (!order.transactionTime) {
        // The last fill time is preferred over the modified time.
        if (order.lastFillTime) {
            order.transactionTime = format_epoch_ms(*order.lastFillTime);
        } else if (order.modifiedTime) {
            order.transactionTime = format_epoch_ms(*order.modifiedTime);
        }
    }
}

}  // namespace ostrelin::dxtrade
