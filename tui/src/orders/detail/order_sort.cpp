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

bool tie_key_before(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return b < a;
}

}  // namespace ostrelin::tui
