// The first WebSocket against the fake server: the connector request, the two
// replay windows and the tracking id rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect_support.hpp"
#include "dxtrade/detail/ws_connect.hpp"
#include "support/side_by_side.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;
using Clock = std::chrono::steady_clock;
using ostrelin::testing::side_by_side;

// Three distinct ids, so a test can tell which tracking frame won.
const std::string kIdA = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string kIdB = "bbbbbbbb-0000-0000-0000-000000000002";
const std::string kIdC = "cccccccc-0000-0000-0000-000000000003";

// An ACCOUNTS frame with ACC1 as the current account and as the only one listed.
std::string accounts() {
    const auto acc = fake::account_json("ACC1", "P1", true);
    return fake::accounts_frame(acc, nlohmann::json::array({acc}));
}

TEST(ConnectWsUrls, SchemesHostAndConnector) {
    struct Case {
        std::string base, ws_base, host;
    };
    const std::vector<Case> cases = {
        {"https://trade.example.com", "wss://trade.example.com", "trade.example.com"},
        {"http://127.0.0.1:8080/dx/app", "ws://127.0.0.1:8080/dx/app", "127.0.0.1:8080"},
        {"trade.example.com/x", "trade.example.com/x", "trade.example.com"},
    };
    // https becomes wss and http becomes ws, keeping port and path; a base with no scheme stays as
    // it is. The host value drops the scheme and the path but keeps the port.
    for (const auto& c : cases) {
        EXPECT_EQ(ws_base_url(c.base), c.ws_base);
        EXPECT_EQ(ws_host_value(c.base), c.host);
    }
    // The https base gives a wss connector URL that starts with tracking id 0.
    EXPECT_THAT(connector_url("https://h"),
                StartsWith("wss://h/client/connector?X-Atmosphere-tracking-id=0&"));
}

TEST(ConnectWs, AccountsInTheFirstMessageEndsTheFirstWindow) {
    fake::DxTradeSession fake;
    // METRICS arrives 100 ms after ACCOUNTS, inside the window that ACCOUNTS opens, so its equity
    // is kept.
    fake.ws_scripts(
        {{WsStep::text(accounts()), WsStep::wait(100ms),
          WsStep::text(fake::metrics_frame("ACC1", {{"equity", 5.0}})), WsStep::wait(1000ms),
          WsStep::text(fake::positions_frame("ACC1", nlohmann::json::array({{{"uid", "P"}}})))}});
    const auto conn = connect_ws(fake.base_url(), "", fast_timing());
    ASSERT_TRUE(conn) << conn.error().display();
    EXPECT_EQ(conn->state.current_account_id(), "ACC1");
    ASSERT_TRUE(conn->state.metrics);
    EXPECT_EQ(conn->state.metrics->equity, 5.0);
    // POSITIONS comes 1.1 s after ACCOUNTS: the window ended before it, whatever the load.
    EXPECT_THAT(conn->state.positions, IsEmpty());
    // An empty Cookie header text is still sent.
    EXPECT_THAT(fake.server().requests_to(std::string(fake::kConnectorPath)).at(0).values("Cookie"),
                ElementsAre(""));
}

TEST(ConnectWs, NoAccountsWithinTheWindowStillSucceeds) {
    fake::DxTradeSession fake;
    // Only a quote arrives and never ACCOUNTS. The connect waits out the whole first window, then
    // succeeds with no current account but with the quote stored.
    fake.ws_scripts({{WsStep::text(fake::quote_frame("AAPL", 1.0, 2.0))}});
    auto timing = fast_timing();
    timing.first_window = 400ms;
    const auto start = Clock::now();
    const auto conn = connect_ws(fake.base_url(), "A=1", timing);
    ASSERT_TRUE(conn) << conn.error().display();
    EXPECT_GE(Clock::now() - start, 400ms);
    EXPECT_FALSE(conn->state.current_account);
    EXPECT_TRUE(conn->state.quotes.contains("AAPL"));
}

// A read time-out far longer than the windows: the replay still ends with
// its window, or at once on a Close that the server sends while holding the
// socket open. The limit leaves room for a slow handshake.
TEST(ConnectWs, ReplayEndsInsideItsWindowWhateverTheReadTimeout) {
    struct Case {
        std::string name;
        fake::WsScript script;
        std::chrono::milliseconds first_window;
    };
    // In "Close held open" the first window is 30 s as well, so only the server's Close can end
    // the replay within the limit.
    const std::vector<Case> cases = {
        {"quiet after ACCOUNTS", {WsStep::text(accounts()), WsStep::await_client()}, 500ms},
        {"no ACCOUNTS",
         {WsStep::text(fake::quote_frame("AAPL", 1.0, 2.0)), WsStep::await_client()},
         500ms},
        {"Close held open",
         {WsStep::text(fake::quote_frame("AAPL", 1.0, 2.0)), WsStep::close_and_hold()},
         30000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timing = fast_timing();
        // A 30 s read time-out would outlast the 12 s limit below if the replay waited on reads
        // rather than on its windows.
        timing.replay_read_timeout = 30000ms;
        timing.first_window = c.first_window;
        timing.second_window = 300ms;
        fake::DxTradeSession fake;
        fake.ws_scripts({c.script});
        const auto start = Clock::now();
        const auto conn = connect_ws(fake.base_url(), "", timing);
        const auto elapsed = Clock::now() - start;
        ASSERT_TRUE(conn) << conn.error().display();
        EXPECT_LT(elapsed, 12s);
    }
}

// Before ACCOUNTS, the latest tracking id wins (A, then B, gives B). After it, an id is taken only
// if none is held yet. So C is ignored in the first case, and in the second it is taken and then
// kept over A. A server that closes at once leaves the id empty.
TEST(ConnectWs, TrackingIdLaterWinsFirstWindowFirstHeldInSecond) {
    struct Case {
        fake::WsScript script;
        std::string tracking;
    };
    const std::vector<Case> cases = {
        {{WsStep::text(fake::tracking_frame(kIdA)), WsStep::text(fake::tracking_frame(kIdB)),
          WsStep::text(accounts()), WsStep::text(fake::tracking_frame(kIdC))},
         kIdB},
        {{WsStep::text(accounts()), WsStep::text(fake::tracking_frame(kIdC)),
          WsStep::text(fake::tracking_frame(kIdA))},
         kIdC},
        {{WsStep::close()}, ""},
    };
    // Each case runs with its own fake session.
    side_by_side(cases.size(), [&](std::size_t i) {
        fake::DxTradeSession fake;
        fake.ws_scripts({cases[i].script});
        const auto conn = connect_ws(fake.base_url(), "", fast_timing());
        ASSERT_TRUE(conn) << conn.error().display();
        EXPECT_EQ(conn->tracking_id, cases[i].tracking);
    });
}

TEST(ConnectWs, ServerClosingAtOnceGivesAnEmptyState) {
    fake::DxTradeSession fake;
    // The server closes at once, yet the connect succeeds, with no current account and no
    // accounts.
    fake.ws_scripts({{WsStep::close()}});
    const auto conn = connect_ws(fake.base_url(), "", fast_timing());
    ASSERT_TRUE(conn);
    EXPECT_FALSE(conn->state.current_account);
    EXPECT_TRUE(conn->state.accounts.empty());
}

TEST(ConnectWs, FailuresAreWebSocketErrors) {
    fake::DxTradeSession fake;
    // A path with no connector is refused by the handshake, which gives a WebSocket error.
    const auto refused = connect_ws(fake.base_url() + "/elsewhere", "", fast_timing());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::WebSocket);

    // CR LF in the cookie text stops the handshake request from being built.
    const auto bad_cookie = connect_ws(fake.base_url(), "A=1\r\nX: y", fast_timing());
    ASSERT_FALSE(bad_cookie);
    EXPECT_THAT(bad_cookie.error().message(), StartsWith("Failed to build WS request: "));
}

}  // namespace
}  // namespace ostrelin::dxtrade
