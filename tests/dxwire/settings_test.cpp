/*
 * Checks the readers for short-locate orders, short-locate updates, destination codes, user
 * settings and default routes. Each reader accepts a named-key object or a positional array.
 * Absent fields take defaults unless they are required. A present value of the wrong type fails
 * the whole body, and this includes null wherever the field is not optional.
 */
#include "dxtrade/wire/settings.hpp"

#include <gtest/gtest.h>

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// Only orderId is required. The integer 2 widens to 2.0 for offerPrice, and expiresIn holds a
// millisecond-sized i64. The array form has 15 positions, with provider at position 13 and
// rejectReason at position 15.
TEST(ShortLocateOrders, DefaultsAndStrictValues) {
    const auto orders = read_short_locate_orders(json::parse(R"([
        {"orderId": 7},
        {"orderId": -7, "symbol": "GME", "offerPrice": 2, "offerQuantity": 100, "rejectReason": null,
         "state": "LOCATE_OFFER_RECEIVED", "expiresIn": 1700000000000},
        [8, "A", "C", 1, "S", "X", 1, 2, 3, 1.5, 2.5, 3.5, "P", 9, "R"]])"));
    ASSERT_TRUE(orders.has_value()) << orders.error();
    ASSERT_EQ(orders->size(), 3u);
    EXPECT_EQ((*orders)[0], ShortLocateOrderWire{.orderId = 7});
    EXPECT_EQ((*orders)[1].orderId, -7);
    EXPECT_EQ((*orders)[1].offerPrice, 2.0);
    EXPECT_EQ((*orders)[1].expiresIn, 1700000000000);
    EXPECT_EQ((*orders)[2].provider, "P");
    EXPECT_EQ((*orders)[2].rejectReason, "R");

    // A float is never narrowed to i64, even 100.0. A null is rejected for symbol and offerPrice,
    // even though rejectReason accepts null above. An empty array reports all 15 positions.
    const std::pair<const char*, const char*> failures[] = {
        {R"([{"symbol": "A"}])", "missing field `orderId`"},
        {R"([{"orderId": 1, "symbol": null}])", "invalid type: null, expected a string"},
        {R"([{"orderId": 1, "requestedQuantity": 100.0}])",
         "invalid type: floating point `100.0`, expected i64"},
        {R"([{"orderId": 1, "requestedQuantity": "100"}])",
         "invalid type: string \"100\", expected i64"},
        {R"([{"orderId": 1, "offerPrice": null}])", "invalid type: null, expected f64"},
        {R"([[]])", "invalid length 0, expected struct ShortLocateOrderWire with 15 elements"},
        {R"({})", "invalid type: map, expected a sequence"},
    };
    for (const auto& [body, error] : failures) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_short_locate_orders(json::parse(body)).error(), error);
    }
}

// An empty object equals the default body, and a null message is accepted. In array form, symbol
// is the third position. quantity must be an integer and id must be a string. A bare string is not
// a body.
TEST(ShortLocateUpdate, AllFieldsOptional) {
    EXPECT_EQ(read_short_locate_update(json::object()).value(), ShortLocateUpdateBody{});
    const auto body = read_short_locate_update(json::parse(
        R"({"requestId": "R1", "rate": 0.05, "requestedQuantity": 200, "message": null})"));
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(body->requestId, "R1");
    EXPECT_EQ(body->rate, 0.05);
    EXPECT_EQ(body->requestedQuantity, 200);
    EXPECT_EQ(read_short_locate_update(json::parse(R"(["L1", "R1", "AAPL"])")).value().symbol,
              "AAPL");
    EXPECT_EQ(read_short_locate_update(json::parse(R"({"quantity": 1.5})")).error(),
              "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(read_short_locate_update(json::parse(R"({"id": 5})")).error(),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_short_locate_update(json("x")).error(),
              "invalid type: string \"x\", expected struct ShortLocateUpdateBody");
}

// A missing key gives an empty list, and the codes keep their order. The array form wraps the list
// in its first position. A null list or a non-string code fails.
TEST(ShortLocateDestinations, ListOfCodes) {
    EXPECT_EQ(read_short_locate_destinations(json::object()).value(), std::vector<std::string>{});
    EXPECT_EQ(
        read_short_locate_destinations(json::parse(R"({"destinationCodes": ["B", "A"]})")).value(),
        (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(read_short_locate_destinations(json::parse(R"([["X"]])")).value(),
              std::vector<std::string>{"X"});
    EXPECT_EQ(read_short_locate_destinations(json::parse(R"({"destinationCodes": null})")).error(),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(
        read_short_locate_destinations(json::parse(R"({"destinationCodes": ["A", 1]})")).error(),
        "invalid type: integer `1`, expected a string");
}

// Both settings and defaultRoutes are required. Their array form has one position, so a second
// element fails. Map values must be strings, and null is not accepted.
TEST(UserSettingsAndRoutes, RequiredMaps) {
    using Map = std::unordered_map<std::string, std::string>;
    EXPECT_EQ(read_user_settings(json::parse(R"({"settings": {}})")).value(), Map{});
    EXPECT_EQ(read_user_settings(json::parse(R"({"settings": {"a": "1"}})")).value(),
              (Map{{"a", "1"}}));
    EXPECT_EQ(read_user_settings(json::parse(R"([{"a": "1"}])")).value(), (Map{{"a", "1"}}));

    const auto routes = read_default_routes(
        json::parse(R"({"defaultRoutes": {"A1": {"STOCK": "R1"}, "A2": {"STOCK": "R2"}}})"));
    ASSERT_TRUE(routes.has_value()) << routes.error();
    // Routes nest as account to instrument type to route.
    EXPECT_EQ(*routes, (update::RouteMap{{"A1", {{"STOCK", "R1"}}}, {"A2", {{"STOCK", "R2"}}}}));

    const std::pair<const char*, const char*> settings_failures[] = {
        {"{}", "missing field `settings`"},
        {"[]", "invalid length 0, expected struct UserSettingsBody with 1 element"},
        {R"({"settings": null})", "invalid type: null, expected a map"},
        {R"({"settings": {"a": 1}})", "invalid type: integer `1`, expected a string"},
        {R"({"settings": {"a": null}})", "invalid type: null, expected a string"},
        {R"([{}, 1])", "invalid length 2, expected fewer elements in array"},
    };
    for (const auto& [body, error] : settings_failures) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_user_settings(json::parse(body)).error(), error);
    }
    const std::pair<const char*, const char*> route_failures[] = {
        {"{}", "missing field `defaultRoutes`"},
        {"[]", "invalid length 0, expected struct DefaultRoutesBody with 1 element"},
        {R"({"defaultRoutes": {"A1": "R1"}})", "invalid type: string \"R1\", expected a map"},
        {R"({"defaultRoutes": {"A1": {"STOCK": true}}})",
         "invalid type: boolean `true`, expected a string"},
    };
    for (const auto& [body, error] : route_failures) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_default_routes(json::parse(body)).error(), error);
    }
}

}  // namespace
}  // namespace ostrelin::dxtrade
