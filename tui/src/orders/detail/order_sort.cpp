#include "orders/detail/order_sort.hpp"

namespace ostrelin::tui {

std::string_view order_sort_key(const Order& order) {
    if (order.transactionTime) return *order.transactionTime;
    if (order.issueTime) return *order.issueTime;
    return {};
}

bool compare_orders_newest_first(const Order& a, const Order& b) {
    return order_sort_key(b) < order_sort_key(a);
}

bool compare_orders_oldest_first(const Order& a, const Order& b) {
    return order_sort_key(a) < order_sort_key(b);
}

}  // namespace ostrelin::tui
