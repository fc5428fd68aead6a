/*
 * Tests the subscription and order-history requests the broker sends through the BrokerTest
 * fixture's fake server. It checks each request's method, path or target, and exact body. The
 * subscription calls report success even when a request gets an error status or the server is
 * unreachable. Order history reports an Http error in both of those cases.
 */
#include "broker_fixture.hpp"

namespace ostrelin::dxtrade {
namespace {

// A 500 from the first PUT does not stop the market-data PUT. Symbols are sent in the given order
// with duplicates kept. An empty list still sends both requests, with empty arrays.
TEST_F(BrokerTest, QuoteSubscriptionSendsBothRequestsWhateverTheFirstGives) {
    server.on("PUT", "/api/instruments/subscribeInstrumentSymbols", fake::Reply::with(500, "no"));
    server.on("PUT", "/api/marketdata", fake::Reply::with(200, "{}"));
    auto broker = make_broker();
    EXPECT_TRUE(broker->subscribe_quotes({"AAPL", "MSFT", "AAPL"}).has_value());
    EXPECT_TRUE(broker->subscribe_quotes({}).has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/api/instruments/subscribeInstrumentSymbols");
    EXPECT_EQ(requests[0].body, R"({"instruments":["AAPL","MSFT","AAPL"]})");
    EXPECT_EQ(requests[1].path, "/api/marketdata");
    EXPECT_EQ(requests[1].body, R"({"symbolsToAdd":["AAPL","MSFT","AAPL"],"symbolsToRemove":[]})");
    EXPECT_EQ(requests[2].body, R"({"instruments":[]})");
    EXPECT_EQ(requests[3].body, R"({"symbolsToAdd":[],"symbolsToRemove":[]})");
}

// Each depth symbol becomes two entries, ORDER then COMPOSITE_REGIONAL, in both the add and the
// remove lists. Time and sales sends plain symbol strings.
TEST_F(BrokerTest, DepthAndTimeAndSalesBodies) {
    auto broker = make_broker();
    EXPECT_TRUE(broker->subscribe_depth({"A", "B"}, {}).has_value());
    EXPECT_TRUE(broker->subscribe_depth({}, {"C"}).has_value());
    EXPECT_TRUE(broker->subscribe_time_and_sales({"A"}, {"B", "C"}).has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/api/marketdepth");
    EXPECT_EQ(
        requests[0].body,
        R"({"symbolsToAdd":[{"modelFilter":"ORDER","symbol":"A"},{"modelFilter":"COMPOSITE_REGIONAL","symbol":"A"},)"
        R"({"modelFilter":"ORDER","symbol":"B"},{"modelFilter":"COMPOSITE_REGIONAL","symbol":"B"}],"symbolsToRemove":[]})");
    EXPECT_EQ(
        requests[1].body,
        R"({"symbolsToAdd":[],"symbolsToRemove":[{"modelFilter":"ORDER","symbol":"C"},{"modelFilter":"COMPOSITE_REGIONAL","symbol":"C"}]})");
    EXPECT_EQ(requests[2].path, "/api/timeandsale");
    EXPECT_EQ(requests[2].body, R"({"symbolsToAdd":["A"],"symbolsToRemove":["B","C"]})");
}

TEST_F(BrokerTest, OrderHistoryIsSentAsGivenAndReportsFailures) {
    server.on("POST", "/api/orders/historyToOrders", fake::Reply::with(200, "{}"));
    auto broker = make_broker();
    // from and to go into the query as given, a negative value included, with an empty body and
    // Content-Length 0. A success writes nothing to the log.
    EXPECT_TRUE(broker->request_order_history(1700000000000, -5).has_value());
    EXPECT_EQ(new_log_text(), "");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/orders/historyToOrders?from=1700000000000&to=-5");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.values("Content-Length"), std::vector<std::string>{"0"});

    // With the path now answering 503, the call fails as Http and its display names the status.
    server.on("POST", "/api/orders/historyToOrders", fake::Reply::with(503, "busy"));
    const auto refused = broker->request_order_history(1, 2);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::Http);
    EXPECT_THAT(refused.error().display(), ::testing::HasSubstr("503"));

    // Against an unreachable server, history reports an Http error while all three subscription
    // calls still return success.
    auto unreachable = make_broker(kTrackingId, dead_base_url());
    EXPECT_EQ(unreachable->request_order_history(1, 2).error().kind(), ErrorKind::Http);
    EXPECT_TRUE(unreachable->subscribe_quotes({"A"}).has_value());
    EXPECT_TRUE(unreachable->subscribe_depth({"A"}, {}).has_value());
    EXPECT_TRUE(unreachable->subscribe_time_and_sales({"A"}, {}).has_value());
}

}  // namespace
}  // namespace ostrelin::dxtrade
