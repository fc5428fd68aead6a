/*
 * Gives Order and OrderLeg record tables built from their field_lists.hpp rows through
 * listed_fields, and exposes readers for an ORDERS body, one of its elements and an order's legs
 * value.
 */
#include "dxtrade/wire/orders.hpp"

#include "dxtrade/wire/field_lists.hpp"
#include "json/record_reader.hpp"

namespace ostrelin::json {

template <>
struct Record<OrderLeg> {
    static constexpr std::string_view name = "struct OrderLeg";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<OrderLeg>();
};

template <>
struct Record<Order> {
    static constexpr std::string_view name = "struct Order";
    static constexpr std::string_view array_name = "";
    static constexpr auto fields = listed_fields<Order>();
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

json::ReadResult<std::vector<Order>> read_orders(nlohmann::json body) {
    return json::read_record_list<Order>(body);
}

json::ReadResult<Order> read_order(nlohmann::json& element) {
    return json::read_record<Order>(element);
}

// Reads with the OrderLegs alias that the Order legs row also uses.
json::ReadResult<std::optional<std::vector<OrderLeg>>> read_order_legs(nlohmann::json value) {
    return json::OrderLegs::from_value(value);
}

}  // namespace ostrelin::dxtrade
