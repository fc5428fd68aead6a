#include "dxtrade/wire/orders.hpp"

#include "json/record_reader.hpp"

namespace ostrelin::json {

template <>
struct Record<OrderLeg> {
    static constexpr std::string_view name = "struct OrderLeg";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<OrderLeg> fields[] = {
        field<&OrderLeg::instrument, Opt<Text>>("instrument"),
        field<&OrderLeg::positionEffect, Opt<Text>>("positionEffect"),
        field<&OrderLeg::price, LenientAmount>("price"),
        field<&OrderLeg::legRatio, LenientAmount>("legRatio"),
        field<&OrderLeg::quantity, LenientAmount>("quantity"),
        field<&OrderLeg::filledQuantity, LenientAmount>("filledQuantity"),
        field<&OrderLeg::remainingQuantity, LenientAmount>("remainingQuantity"),
        field<&OrderLeg::averagePrice, LenientAmount>("averagePrice"),
    };
};

using OrderLegs = Opt<List<Rec<OrderLeg>>>;

template <>
struct Record<Order> {
    static constexpr std::string_view name = "struct Order";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<Order> fields[] = {
        field<&Order::account, Opt<Text>>("account"),
        field<&Order::orderId, LenientText>("orderId"),
        field<&Order::orderCode, Opt<Text>>("orderCode"),
        field<&Order::version, Opt<Int64>>("version"),
        field<&Order::clientOrderId, Opt<Text>>("clientOrderId"),
        field<&Order::actionCode, Opt<Text>>("actionCode"),
        field<&Order::legCount, Opt<Int64>>("legCount"),
        field<&Order::type, Opt<Text>>("type"),
        field<&Order::instrument, Opt<Text>>("instrument"),
        field<&Order::status, Opt<Text>>("status"),
        field<&Order::finalStatus, Opt<Bool>>("finalStatus"),
        field<&Order::side, Opt<Text>>("side"),
        field<&Order::tif, Opt<Text>>("tif"),
        field<&Order::legs, OrderLegs>("legs"),
        field<&Order::issueTime, Opt<Text>>("issueTime"),
        field<&Order::transactionTime, Opt<Text>>("transactionTime"),
        field<&Order::orderChainId, LenientText>("orderChainId"),
        field<&Order::quantity, LenientAmount>("quantity"),
        field<&Order::limitPrice, LenientAmount>("limitPrice"),
        field<&Order::averagePrice, LenientAmount>("averagePrice"),
        field<&Order::filledQuantity, LenientAmount>("filledQuantity"),
        field<&Order::remainingQuantity, LenientAmount>("remainingQuantity"),
        field<&Order::rejectReason, Opt<Text>>("rejectReason"),
        field<&Order::timeInForce, Opt<Text>>("timeInForce"),
        field<&Order::instruments, Opt<Raw>>("instruments"),
        field<&Order::createdTime, Opt<Int64>>("createdTime"),
        field<&Order::modifiedTime, Opt<Int64>>("modifiedTime"),
        field<&Order::lastFillTime, Opt<Int64>>("lastFillTime"),
    };
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

json::ReadResult<std::vector<Order>> read_orders(nlohmann::json body) {
    return json::read_record_list<Order>(body);
}

json::ReadResult<std::optional<std::vector<OrderLeg>>> read_order_legs(nlohmann::json value) {
    return json::OrderLegs::from_value(value);
}

}  // namespace ostrelin::dxtrade
