/*
 * Checks how handle_ws_envelope maps SHORT_LOCATE_ORDER elements and SHORT_LOCATE_UPDATE bodies
 * into ShortLocateRequest values. Orders arrive as an array holding one request per element. An
 * update is a single object read into one request. A fixed clock is used, so any fallback creation
 * time equals kFixedNowText. The cases pin field precedence, timestamp edges and the exact,
 * case-sensitive mapping of states to ShortLocateStatus.
 */
#include <string>

#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"
#include "support/fixed_clock.hpp"

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;
using ostrelin::testing::fixed_clock;
using ostrelin::testing::kFixedNowText;

// Wraps one element in an array and expects exactly one request. Returning a default request when
// none comes lets the test go on and fail on its fields.
ShortLocateRequest order_request(const std::string& element) {
    const DxWsEvent event = handle_ws_envelope(
        WsEnvelope{"SHORT_LOCATE_ORDER", nullptr, json::parse("[" + element + "]")}, fixed_clock());
    const auto& requests = std::get<dx_event::ShortLocateOrders>(event).requests;
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? ShortLocateRequest{} : requests.front();
}

// Returns a default request when the event is of another kind, after the expectation has already
// failed.
ShortLocateRequest update_request(const std::string& body) {
    const DxWsEvent event = handle_ws_envelope(
        WsEnvelope{"SHORT_LOCATE_UPDATE", nullptr, json::parse(body)}, fixed_clock());
    EXPECT_EQ(testing::kind_of(event), "ShortLocateUpdate") << body;
    const auto* update = std::get_if<dx_event::ShortLocateUpdate>(&event);
    return update ? update->request : ShortLocateRequest{};
}

// A numeric orderId -7 becomes the text "-7", and provider fills destination. createdTime
// 1700000000999 ms renders as 22:13:20Z with the 999 ms dropped. expiresIn is an absolute time in
// ms, 60 s later, so it renders as 22:14:20Z.
TEST(ShortLocateOrder, MapsEveryFieldOfAFullElement) {
    const ShortLocateRequest request = order_request(R"({
        "orderId":-7,"accountId":"A","createdTime":1700000000999,"state":"LOCATE_OFFER_RECEIVED",
        "symbol":"GME","requestedQuantity":300,"offerQuantity":100,"offerPrice":0.05,
        "totalPrice":5.0,"provider":"LOC1","expiresIn":1700000060000})");
    ShortLocateRequest expected;
    expected.id = "-7";
    expected.symbol = "GME";
    expected.destination = "LOC1";
    expected.created_at = "2023-11-14T22:13:20Z";
    expected.offer = ShortLocateOffer{"2023-11-14T22:14:20Z", 100, 0.05, 5.0};
    expected.requested_quantity = 300;
    expected.status = ShortLocateStatus::Quoted;
    EXPECT_EQ(request, expected);
}

// A createdTime that is missing, zero or negative falls back to the clock's now. offerQuantity 0
// means no offer even when a price is given. expiresIn 0 keeps the offer but leaves its expiry
// empty.
TEST(ShortLocateOrder, CreatedTimeAndOfferEdges) {
    EXPECT_EQ(order_request(R"({"orderId":1})").created_at, kFixedNowText);
    EXPECT_EQ(order_request(R"({"orderId":1,"createdTime":0})").created_at, kFixedNowText);
    EXPECT_EQ(order_request(R"({"orderId":1,"createdTime":-5000})").created_at, kFixedNowText);
    EXPECT_EQ(order_request(R"({"orderId":1,"offerQuantity":0,"offerPrice":2})").offer,
              std::nullopt);
    const auto offer = order_request(R"({"orderId":1,"offerQuantity":100,"expiresIn":0})").offer;
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->expires_at, "");
}

// Only exact upper-case states map. "locate_filled", an empty state and unknown states such as
// "DECLINED" fall back to Pending.
TEST(ShortLocateOrder, StateMapsExactlyAndCaseSensitively) {
    using S = ShortLocateStatus;
    const std::pair<const char*, S> cases[] = {
        {"PRICE_INQUIRED", S::Pending},
        {"LOCATE_OFFER_RECEIVED", S::Quoted},
        {"LOCATE_OFFER_ACCEPTED", S::Accepted},
        {"LOCATE_FILLED", S::Accepted},
        {"locate_filled", S::Pending},
        {"REJECTED", S::Failed},
        {"EXPIRED", S::Expired},
        {"", S::Pending},
        {"DECLINED", S::Pending},
    };
    for (const auto& [state, status] : cases) {
        EXPECT_EQ(order_request(std::string(R"({"orderId":1,"state":")") + state + "\"}").status,
                  status)
            << state;
    }
}

// "id" wins over "requestId"; requestId is used only when id is absent.
TEST(ShortLocateUpdate, IdFallsBackToRequestId) {
    EXPECT_EQ(update_request(R"({"requestId":"R1"})").id, "R1");
    EXPECT_EQ(update_request(R"({"id":"I1","requestId":"R1"})").id, "I1");
}

// Without any quantity or rate field there is no offer, even with totalCost and expiry present.
// "requestedQuantity" wins over "quantity".
TEST(ShortLocateUpdate, DefaultsWithoutOffer) {
    const ShortLocateRequest request =
        update_request(R"({"id":"L","totalCost":9.0,"expiresAt":"soon","expirationTime":1000})");
    EXPECT_EQ(request.symbol, "");
    EXPECT_EQ(request.destination, "");
    EXPECT_EQ(request.requested_quantity, 0);
    EXPECT_EQ(request.offer, std::nullopt);
    EXPECT_EQ(request.created_at, kFixedNowText);
    EXPECT_EQ(request.status, ShortLocateStatus::Pending);
    EXPECT_EQ(update_request(R"({"id":"L","quantity":50})").requested_quantity, 50);
    EXPECT_EQ(
        update_request(R"({"id":"L","quantity":50,"requestedQuantity":60})").requested_quantity,
        60);
}

// ratePerShare wins over rate, totalCost wins over a computed total, and availableQuantity wins
// over the other quantities. The computed total is rate times quantity: 0.05×200=10.0,
// 0.02×100=2.0 and 0.5×40=20.0. expiresAt text is kept as sent over expirationTime, which is read
// as ms since the epoch.
TEST(ShortLocateUpdate, OfferPrecedence) {
    struct Case {
        const char* body;
        ShortLocateOffer offer;
    };
    const Case cases[] = {
        {R"({"id":"L","rate":0.05,"requestedQuantity":200})", {"", 200, 0.05, 10.0}},
        {R"({"id":"L","rate":0.05,"ratePerShare":0.02,"requestedQuantity":100})",
         {"", 100, 0.02, 2.0}},
        {R"({"id":"L","rate":0.05,"ratePerShare":0.02,"totalCost":7.5,"requestedQuantity":100})",
         {"", 100, 0.02, 7.5}},
        {R"({"id":"L","availableQuantity":0})", {"", 0, 0.0, 0.0}},
        {R"({"id":"L","availableQuantity":40,"rate":0.5,"quantity":10})", {"", 40, 0.5, 20.0}},
        {R"({"id":"L","rate":1,"expiresAt":"as sent","expirationTime":1000})",
         {"as sent", 0, 1.0, 0.0}},
        {R"({"id":"L","rate":1,"expirationTime":1000})", {"1970-01-01T00:00:01Z", 0, 1.0, 0.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_request(c.body).offer, c.offer) << c.body;
    }
}

// Unlike a missing createdTime, which uses now, a negative one gives an empty string. 1000 ms
// renders as one second past the epoch.
TEST(ShortLocateUpdate, CreatedTimeAndStatus) {
    EXPECT_EQ(update_request(R"({"id":"L","createdTime":-1500})").created_at, "");
    EXPECT_EQ(update_request(R"({"id":"L","createdTime":1000})").created_at,
              "1970-01-01T00:00:01Z");
    using S = ShortLocateStatus;
    // Matching is exact and case-sensitive, so "filled" is Pending. "REJECTED" is Failed, while
    // "REJECTED_BY_USER" is Declined.
    const std::pair<const char*, S> cases[] = {
        {"PENDING", S::Pending},
        {"SUBMITTED", S::Pending},
        {"PROCESSING", S::Pending},
        {"QUOTED", S::Quoted},
        {"OFFER", S::Quoted},
        {"AVAILABLE", S::Quoted},
        {"ACCEPTED", S::Accepted},
        {"FILLED", S::Accepted},
        {"CONFIRMED", S::Accepted},
        {"DECLINED", S::Declined},
        {"REJECTED_BY_USER", S::Declined},
        {"EXPIRED", S::Expired},
        {"TIMEOUT", S::Expired},
        {"FAILED", S::Failed},
        {"REJECTED", S::Failed},
        {"ERROR", S::Failed},
        {"filled", S::Pending},
        {"", S::Pending},
    };
    for (const auto& [wire, status] : cases) {
        EXPECT_EQ(update_request(std::string(R"({"id":"L","status":")") + wire + "\"}").status,
                  status)
            << wire;
    }
}

}  // namespace
}  // namespace ostrelin::dxtrade
