/*
 * Tests symbol search and instrument lookup against the BrokerTest fixture's fake HTTP server.
 * Each test registers canned replies for a path, builds a broker with make_broker, and calls one
 * method. It then checks the exact request target sent and what the broker made of the reply.
 * Bodies that cannot be read as the expected JSON come back as Io errors. Non-2xx statuses come
 * back as Http errors that carry the status, the full URL and the body.
 */
#include "broker_fixture.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The four suggestions cover a full record, an id-and-name record, an explicit null id and an
// empty object. The full record's numeric id 42 comes back as the string "42". The unknown
// top-level "extra" key does not stop the read.
TEST_F(BrokerTest, SearchMapsEverySuggestion) {
    server.on(
        "GET", "/api/suggest/multiasset",
        fake::Reply{
            200,
            {},
            R"({"root":{"suggests":[)"
            R"({"id":42,"name":"AAPL","description":"Apple","type":"STOCK","exchange":"NASDAQ","tickSize":0.01},)"
            R"({"id":"AB","name":"AB"},{"id":null},{}]},"extra":1})",
            true});
    auto broker = make_broker();
    // The query shows percent-encoding: "a b&c" is sent as a%20b%26c, so the & cannot split the
    // query string. The fixed instrumentTypes and groupBy parameters follow it.
    const auto matches = broker->search_symbols("a b&c");
    ASSERT_TRUE(matches.has_value()) << matches.error().display();
    EXPECT_EQ(server.requests().at(0).target,
              "/api/suggest/"
              "multiasset?text=a%20b%26c&instrumentTypes=STOCK&instrumentTypes=ETF&groupBy=NONE");
    ASSERT_EQ(matches->size(), 4u);
    EXPECT_EQ((*matches)[0], (SymbolMatch{"42", "AAPL", "Apple", "STOCK", "NASDAQ", 0.01}));
    EXPECT_EQ((*matches)[1].id, "AB");
    EXPECT_EQ((*matches)[2].id, std::nullopt);  // null reads as absent
    EXPECT_EQ((*matches)[3], SymbolMatch{});
}

TEST_F(BrokerTest, SearchRepliesWithoutMatchesAndFailures) {
    // Each case pairs a body with the expected match count, or nullopt when the read must fail. An
    // empty list, a missing root and a top-level array all give zero matches. Non-JSON text,
    // trailing text after the object and a duplicated key are refused.
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {R"({"root":{"suggests":[]}})", 0},
        {"{}", 0},
        {"[]", 0},
        {"<html>", std::nullopt},
        {R"({"root":{"suggests":[]}} x)", std::nullopt},
        {R"({"root":{"suggests":[]},"root":{"suggests":[]}})", std::nullopt},
    };
    for (const auto& [body, count] : cases) {
        // A fresh server per case, so each broker sees only that case's reply.
        fake::Server local;
        local.on("GET", "/api/suggest/multiasset", fake::Reply::with(200, body));
        auto broker = make_broker(kTrackingId, local.base_url());
        const auto matches = broker->search_symbols("x");
        if (count) {
            ASSERT_TRUE(matches.has_value()) << body;
            EXPECT_EQ(matches->size(), *count);
        } else {
            ASSERT_FALSE(matches.has_value()) << body;
            EXPECT_EQ(matches.error().kind(), ErrorKind::Io);
            EXPECT_THAT(matches.error().message(), StartsWith("Failed to read JSON: ")) << body;
        }
    }
}

TEST_F(BrokerTest, InstrumentReply) {
    // The three replies are served in turn to the three get_instrument calls below: a good reply
    // with an unknown field, a reply with precision as a string, then a 502.
    server.on("GET", "/api/instruments/info",
              std::vector<fake::Reply>{
                  fake::Reply::with(
                      200, R"({"id":7,"symbol":"AAPL","precision":2,"open":true,"unknown":[1]})"),
                  fake::Reply::with(200, R"({"symbol":"AAPL","precision":"2"})"),
                  fake::Reply::with(502, "bad gateway")});
    auto broker = make_broker();
    // The slash in "BRK/B" must be sent as %2F inside the symbol parameter. Both lookups add the
    // same timezoneOffset and withExDividends parameters.
    const auto instrument = broker->get_instrument("BRK/B");
    ASSERT_TRUE(instrument.has_value()) << instrument.error().display();
    EXPECT_EQ(server.requests().at(0).target,
              "/api/instruments/info?symbol=BRK%2FB&timezoneOffset=-300&withExDividends=true");
    // The numeric id 7 is kept as the string "7".
    EXPECT_EQ(instrument->id, "7");
    EXPECT_EQ(instrument->symbol, "AAPL");
    EXPECT_EQ(instrument->precision, 2);
    EXPECT_EQ(instrument->open, true);

    const auto wrong_type = broker->get_instrument("AAPL");
    ASSERT_FALSE(wrong_type.has_value());
    EXPECT_EQ(wrong_type.error().kind(), ErrorKind::Io);
    // A string where an integer precision is expected fails the whole read, with the parse
    // position in the message, rather than falling back to a default.
    EXPECT_THAT(wrong_type.error().message(), HasSubstr("line 1 column"));

    // The third reply's status and body are reported after the full request URL.
    EXPECT_EQ(
        broker->get_instrument("AAPL").error(),
        Error::http(
            "HTTP 502 from " +
            url("/api/instruments/info?symbol=AAPL&timezoneOffset=-300&withExDividends=true") +
            ": bad gateway"));
}

}  // namespace
}  // namespace ostrelin::dxtrade
