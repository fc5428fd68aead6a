/*
 * Checks that order_raw_json writes an Order as one compact JSON object with a fixed key order,
 * null for each absent field, null for non-finite numbers, and an empty string when any text is
 * not valid UTF-8. full_order fills every member, so the golden text pins the exact bytes. A
 * sparse Order then shows that the same keys still come out, as nulls. The golden text also shows
 * which members are left out: instruments and the three time members are set but never appear.
 */
#include "journal/order_json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ostrelin::tui {
namespace {

// Sets each member, including ones the serializer leaves out, so any change to the key set or
// formatting breaks the golden comparison.
Order full_order() {
    Order o;
    o.account = "ACC-1";
    o.orderId = "O1";
    o.orderCode = "C1";
    o.version = 3;
    // Holds a quote and a trailing backslash, so both escapes are checked in the output.
    o.clientOrderId = "cli\"1\\";
    o.actionCode = "NEW";
    o.legCount = 1;
    o.type = "LIMIT";
    o.instrument = "AAPL";
    o.status = "WORKING";
    o.finalStatus = false;
    o.side = "BUY";
    o.tif = "DAY";
    OrderLeg leg;
    leg.instrument = "AAPL";
    leg.positionEffect = "OPENING";
    leg.price = 189.5;
    leg.legRatio = 1.0;
    leg.quantity = 100.0;
    leg.filledQuantity = 0.0;
    leg.remainingQuantity = 100.0;
    // A NaN inside a leg is written as null, just as an unset order-level averagePrice is.
    leg.averagePrice = std::nan("");
    o.legs = std::vector<OrderLeg>{leg};
    o.issueTime = "2026-03-04T09:05:07Z";
    o.transactionTime = "2026-03-04T09:05:08Z";
    o.orderChainId = "CH1";
    o.quantity = 100.0;
    o.limitPrice = 189.5;
    o.filledQuantity = 0.0;
    // 1e16 comes out in exponent form as 1e+16, while whole values such as 100.0 keep their ".0".
    o.remainingQuantity = 1e16;
    o.rejectReason = "line\nbreak\x01\xc3\xa9";
    o.timeInForce = "GTC";
    // Set to show that instruments never reaches the output; the golden text has no such key.
    o.instruments = RawJson(R"(["never written"])");
    // None of the three time members appear in the golden text.
    o.createdTime = 1;
    o.modifiedTime = 2;
    o.lastFillTime = 3;
    return o;
}

TEST(OrderRawJson, FullOrderGolden) {
    const std::string json = order_raw_json(full_order());
    EXPECT_EQ(
        json,
        R"({"account":"ACC-1","orderId":"O1","orderCode":"C1","version":3,)"
        R"("clientOrderId":"cli\"1\\","actionCode":"NEW","legCount":1,"type":"LIMIT",)"
        R"("instrument":"AAPL","status":"WORKING","finalStatus":false,"side":"BUY","tif":"DAY",)"
        R"("legs":[{"instrument":"AAPL","positionEffect":"OPENING","price":189.5,"legRatio":1.0,)"
        R"("quantity":100.0,"filledQuantity":0.0,"remainingQuantity":100.0,"averagePrice":null}],)"
        R"("issueTime":"2026-03-04T09:05:07Z","transactionTime":"2026-03-04T09:05:08Z",)"
        R"("orderChainId":"CH1","quantity":100.0,"limitPrice":189.5,"averagePrice":null,)"
        R"("filledQuantity":0.0,"remainingQuantity":1e+16,)"
        "\"rejectReason\":\"line\\nbreak\\u0001\xc3\xa9\",\"timeInForce\":\"GTC\"}");
    // Parsing the output back must give the original bytes, so the escaping round-trips.
    EXPECT_EQ(nlohmann::json::parse(json)["rejectReason"], *full_order().rejectReason);
}

// With only orderId set, all 24 keys are still written, in the same order as for the full order,
// each as null.
TEST(OrderRawJson, OnlyOrderIdWritesEveryOtherKeyAsNull) {
    Order o;
    o.orderId = "O1";
    EXPECT_EQ(order_raw_json(o),
              R"({"account":null,"orderId":"O1","orderCode":null,"version":null,)"
              R"("clientOrderId":null,"actionCode":null,"legCount":null,"type":null,)"
              R"("instrument":null,"status":null,"finalStatus":null,"side":null,"tif":null,)"
              R"("legs":null,"issueTime":null,"transactionTime":null,"orderChainId":null,)"
              R"("quantity":null,"limitPrice":null,"averagePrice":null,"filledQuantity":null,)"
              R"("remainingQuantity":null,"rejectReason":null,"timeInForce":null})");
}

// NaN and both infinities become null, an empty legs vector writes [] rather than null, and
// negative zero keeps its sign.
TEST(OrderRawJson, NonFiniteNumbersAndEmptyLegs) {
    Order o;
    o.quantity = std::nan("");
    o.limitPrice = std::numeric_limits<double>::infinity();
    o.averagePrice = -std::numeric_limits<double>::infinity();
    o.filledQuantity = -0.0;
    o.legs = std::vector<OrderLeg>{};
    const auto json = nlohmann::json::parse(order_raw_json(o));
    EXPECT_TRUE(json["quantity"].is_null());
    EXPECT_TRUE(json["limitPrice"].is_null());
    EXPECT_TRUE(json["averagePrice"].is_null());
    EXPECT_EQ(json["legs"], nlohmann::json::array());
    // Searched in the raw text because a parsed -0.0 compares equal to 0.0; both the sign and the
    // ".0" must survive.
    EXPECT_NE(order_raw_json(o).find(R"("filledQuantity":-0.0,)"), std::string::npos);
}

// Invalid UTF-8 in any string, top-level or inside a leg, makes the whole result empty instead of
// partial JSON.
TEST(OrderRawJson, TextThatIsNotUtf8WritesNothing) {
    Order o;
    o.orderId = "O1";
    o.rejectReason = "bad \xff byte";
    EXPECT_EQ(order_raw_json(o), "");
    OrderLeg leg;
    leg.instrument = "\xc3";
    // Cleared so that the leg's lone lead byte is the only invalid text left.
    o.rejectReason.reset();
    o.legs = std::vector<OrderLeg>{leg};
    EXPECT_EQ(order_raw_json(o), "");
}

}  // namespace
}  // namespace ostrelin::tui
