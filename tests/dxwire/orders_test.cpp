/*
 * Checks read_orders and read_order_legs on parsed JSON. Id fields accept any JSON type and are
 * stored as text. Some numeric fields fall back to nullopt when the type is wrong, while others
 * fail the whole body. Orders and legs can also come as positional arrays, each with a maximum
 * length. Unknown keys are ignored.
 */
#include "dxtrade/wire/orders.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// quantity as a string, averagePrice as an array and filledQuantity as null all read as nullopt
// instead of failing. version and createdTime are read strictly, and a negative value is allowed.
// instruments keeps its raw JSON, which the test parses again so that spacing and key order do not
// matter. Keys that are absent or unknown leave their fields at the default.
TEST(ReadOrders, StrictAndLenientFields) {
    const auto orders = read_orders(json::parse(R"([{
        "account": "A1", "orderId": 123456, "orderCode": "C1", "version": 3,
        "quantity": "100", "limitPrice": 10.5, "filledQuantity": null, "averagePrice": [1],
        "orderChainId": null, "finalStatus": true, "legCount": 1,
        "instruments": {"MSFT": {"x": [1, 2]}}, "createdTime": -5, "unknown": {"a": 1}
    }])"));
    ASSERT_TRUE(orders.has_value()) << orders.error();
    ASSERT_EQ(orders->size(), 1u);
    const Order& order = orders->front();
    EXPECT_EQ(order.account, "A1");
    EXPECT_EQ(order.orderId, "123456");
    EXPECT_EQ(order.orderCode, "C1");
    EXPECT_EQ(order.version, 3);
    EXPECT_EQ(order.quantity, std::nullopt);
    EXPECT_EQ(order.limitPrice, 10.5);
    EXPECT_EQ(order.filledQuantity, std::nullopt);
    EXPECT_EQ(order.averagePrice, std::nullopt);
    EXPECT_EQ(order.orderChainId, std::nullopt);
    EXPECT_EQ(order.finalStatus, true);
    EXPECT_EQ(json::parse(order.instruments.value().text()),
              json::parse(R"({"MSFT": {"x": [1, 2]}})"));
    EXPECT_EQ(order.createdTime, -5);
    EXPECT_EQ(order.legs, std::nullopt);
    EXPECT_EQ(order.side, std::nullopt);
}

// Every JSON kind becomes text: 1.5 becomes "1.5", true becomes "true", and an array is written
// compactly. Object keys come out sorted, so {"b":1,"a":2} becomes {"a":2,"b":1}. An empty string
// stays empty.
TEST(ReadOrders, IdsOfEveryKindBecomeText) {
    const auto orders = read_orders(json::parse(
        R"([{"orderId": 1.5, "orderChainId": true}, {"orderId": [1, "a"], "orderChainId": {"b": 1, "a": 2}},
            {"orderId": "", "orderChainId": -9}])"));
    ASSERT_TRUE(orders.has_value()) << orders.error();
    EXPECT_EQ((*orders)[0].orderId, "1.5");
    EXPECT_EQ((*orders)[0].orderChainId, "true");
    EXPECT_EQ((*orders)[1].orderId, R"([1,"a"])");
    EXPECT_EQ((*orders)[1].orderChainId, R"({"a":2,"b":1})");
    EXPECT_EQ((*orders)[2].orderId, "");
    EXPECT_EQ((*orders)[2].orderChainId, "-9");
}

// Positions 1 to 3 are account, orderId and orderCode. Every later field keeps its default.
TEST(ReadOrders, ArrayFormTakesFieldsByPosition) {
    const auto orders = read_orders(json::parse(R"([["A1", "O1", "C1"]])"));
    ASSERT_TRUE(orders.has_value()) << orders.error();
    Order expected;
    expected.account = "A1";
    expected.orderId = "O1";
    expected.orderCode = "C1";
    EXPECT_EQ(orders->front(), expected);

    // An empty inner array reads as a default Order, and an empty outer array gives no orders.
    EXPECT_TRUE(read_orders(json::parse("[[]]")).has_value());
    EXPECT_TRUE(read_orders(json::parse("[]")).value().empty());
    json long_form = json::array();
    // Twenty-nine elements are too many, so the array form holds at most twenty-eight fields.
    for (int i = 0; i < 29; ++i) long_form.push_back(nullptr);
    EXPECT_EQ(read_orders(json::array({long_form})).error(),
              "invalid length 29, expected fewer elements in array");
}

// One bad order fails the body, even when a valid order comes first. An integer above the i64
// maximum is reported as an invalid value, not an invalid type. Leg arrays allow at most eight
// positions.
TEST(ReadOrders, OneBadOrderFailsTheBody) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"orderId": "1"}, {"version": "2"}])", "invalid type: string \"2\", expected i64"},
        {R"([{"version": 2.0}])", "invalid type: floating point `2.0`, expected i64"},
        {R"([{"createdTime": 9223372036854775808}])",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"([{"account": 5}])", "invalid type: integer `5`, expected a string"},
        {R"([{"finalStatus": "true"}])", "invalid type: string \"true\", expected a boolean"},
        {R"([{"legs": {}}])", "invalid type: map, expected a sequence"},
        {R"([{"legs": "x"}])", "invalid type: string \"x\", expected a sequence"},
        {R"([{"legs": [5]}])", "invalid type: integer `5`, expected struct OrderLeg"},
        {R"([{"legs": [{"instrument": 1}]}])", "invalid type: integer `1`, expected a string"},
        {R"([{"legs": [[null,null,null,null,null,null,null,null,null]]}])",
         "invalid length 9, expected fewer elements in array"},
        {R"([5])", "invalid type: integer `5`, expected struct Order"},
        {R"([null])", "invalid type: null, expected struct Order"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        const auto read = read_orders(json::parse(body));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), error);
    }
    // The top level must be a sequence.
    EXPECT_EQ(read_orders(json::object()).error(), "invalid type: map, expected a sequence");
}

// A null legs value reads as no legs (nullopt), while [] reads as a present but empty list. Within
// a leg, a price of true and a legRatio of "1" fall back to nullopt. In array form, position 2 is
// positionEffect and position 3 is price.
TEST(ReadOrderLegs, NullEmptyAndLegs) {
    EXPECT_EQ(read_order_legs(nullptr).value(), std::nullopt);
    EXPECT_EQ(read_order_legs(json::array()).value(), std::vector<OrderLeg>{});
    const auto legs = read_order_legs(json::parse(
        R"([{"instrument": "AAPL", "price": true, "quantity": 5, "legRatio": "1"},
            ["MSFT", "OPENING", 1.5]])"));
    ASSERT_TRUE(legs.has_value()) << legs.error();
    ASSERT_EQ(legs->value().size(), 2u);
    const OrderLeg& first = legs->value()[0];
    EXPECT_EQ(first.instrument, "AAPL");
    EXPECT_EQ(first.price, std::nullopt);
    EXPECT_EQ(first.legRatio, std::nullopt);
    EXPECT_EQ(first.quantity, 5.0);
    const OrderLeg& second = legs->value()[1];
    EXPECT_EQ(second.instrument, "MSFT");
    EXPECT_EQ(second.positionEffect, "OPENING");
    EXPECT_EQ(second.price, 1.5);
    // The same value inside an order, in the array form as well.
    json legs_at_14 = json::array();
    // Thirteen nulls followed by an array put legs in position 14 of the order's array form. The
    // [] there reads as an empty list, not as nullopt.
    for (int i = 0; i < 13; ++i) legs_at_14.push_back(nullptr);
    legs_at_14.push_back(json::array());
    EXPECT_EQ(read_orders(json::array({legs_at_14})).value().front().legs, std::vector<OrderLeg>{});
}

}  // namespace
}  // namespace ostrelin::dxtrade
