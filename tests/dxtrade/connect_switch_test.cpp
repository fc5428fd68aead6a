// The account switch at connect: the request, the drain, and the second
// WebSocket with the short-locate lists carried over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect_support.hpp"
#include "dxtrade/detail/account_switch_at_connect.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;

// The current account is whatever `current` names, while the listed accounts are always ACC1 and
// ACC2. A test can therefore vary the current id without changing what is available.
std::string accounts_with(std::string_view current) {
    const auto acc1 = fake::account_json("ACC1", "P1", true);
    const auto acc2 = fake::account_json("ACC2", "P2", true);
    return fake::accounts_frame(fake::account_json(current, "P", true),
                                nlohmann::json::array({acc1, acc2}));
}

std::string destinations(std::vector<std::string> codes) {
    return fake::message_frame("SHORT_LOCATE_DESTINATIONS", {{"destinationCodes", codes}});
}

// ACC1 current, 3 destinations and 2 locates; a quote comes only in the drain.
fake::WsScript first_connection() {
    // The 500 ms wait puts the quote after ACCOUNTS, so only the post-switch drain reads it. The
    // same-account test expects AAPL in the state, and the second-socket test expects it not to
    // carry over.
    return {WsStep::text(destinations({"D1", "D2", "D3"})),
            WsStep::text(fake::message_frame(
                "SHORT_LOCATE_ORDER", nlohmann::json::array({{{"orderId", 1}, {"symbol", "X"}},
                                                             {{"orderId", 2}, {"symbol", "Y"}}}))),
            WsStep::text(accounts_with("ACC1")), WsStep::wait(500ms),
            WsStep::text(fake::quote_frame("AAPL", 1, 2))};
}

class SwitchAtConnect : public Test {
protected:
    // Opens the first WebSocket with the jar's cookies, runs the switch, and keeps its log in err
    // for the assertions. If the agent or the first socket fails, that error is returned before
    // any switch is tried.
    Result<WsConnection> run(const std::optional<std::string>& configured) {
        auto agent = net::Agent::create({.user_agent = "test"});
        if (!agent) return fail(agent.error());
        auto first = connect_ws(fake.base_url(), cookie_header(jar), timing);
        if (!first) return fail(first.error());
        RecordingSink log;
        auto result = switch_account_at_connect(*agent, fake.base_url(), "tok", jar, configured,
                                                std::move(*first), timing, log);
        err = log.text();
        return result;
    }

    fake::DxTradeSession fake;
    DxTiming timing = fast_timing();
    CookieJar jar;
    std::string err;
};

TEST_F(SwitchAtConnect, SameAccountSwitchesAgainAndKeepsTheSocket) {
    fake.ws_scripts({first_connection()});
    // The server answers 403 with a Set-Cookie. For the account that is already current this
    // refusal does not end the connect, yet the cookie still reaches the jar.
    fake.account_switch(fake::Reply::with(403, "nope", {{"Set-Cookie", "S=2"}}));
    const auto conn = run("ACC1");
    ASSERT_TRUE(conn) << conn.error().display();
    ASSERT_THAT(fake.server().requests_to("/api/accounts/switch"), SizeIs(1));
    EXPECT_EQ(fake.server().requests_to("/api/accounts/switch")[0].target,
              "/api/accounts/switch?accountId=ACC1");
    EXPECT_EQ(jar.at("S"), "2");
    // Switching to the current account keeps the first socket, and the drain still reads the quote
    // from it.
    EXPECT_EQ(fake.ws_connections(), 1u);
    EXPECT_TRUE(conn->state.quotes.contains("AAPL"));
    EXPECT_THAT(
        err,
        HasSubstr(
            "[connect] Account switch: target=ACC1, current=Some(\"ACC1\"), needs_new_ws=false\n"
            "[connect] Pre-drain short locate: 3 destinations, 2 requests\n"));
    EXPECT_THAT(err, HasSubstr("[connect] Post-drain short locate: 3 destinations, 2 requests\n"
                               "[connect] Final short locate: 3 destinations, 2 requests\n"));
}

TEST_F(SwitchAtConnect, OtherAccountOpensASecondSocketAndRestoresEmptyLists) {
    fake.ws_scripts({first_connection(),
                     {WsStep::text(destinations({"N1"})), WsStep::text(accounts_with("ACC2"))}});
    const auto conn = run("ACC2");
    ASSERT_TRUE(conn) << conn.error().display();
    EXPECT_EQ(fake.ws_connections(), 2u);
    ASSERT_TRUE(fake.wait_ws_ended(1, 5s));
    // The first socket, no longer needed, ends with a Close frame sent to the server.
    EXPECT_EQ(fake.ws_received().at(0).back().kind, fake::WsEvent::Kind::Close);
    EXPECT_EQ(conn->state.current_account_id(), "ACC2");
    EXPECT_THAT(conn->state.short_locate_destinations, ElementsAre("N1"));
    // Destinations come from the new handshake (N1). The two saved locates are restored because
    // the new socket sent none: 1 destination and 0 requests become 1 and 2 in the final line.
    EXPECT_THAT(conn->state.short_locate_requests, SizeIs(2));
    EXPECT_FALSE(conn->state.quotes.contains("AAPL"));
    EXPECT_THAT(
        err,
        HasSubstr(
            "[connect] Account switch: target=ACC2, current=Some(\"ACC1\"), needs_new_ws=true\n"));
    EXPECT_THAT(err, HasSubstr("[connect] Saved 3 destinations and 2 locates before new WS\n"
                               "[connect] New WS handshake: 1 destinations, 0 requests\n"
                               "[connect] Final short locate: 1 destinations, 2 requests\n"));
}

// The first script is empty, so no current account is known. The log shows current=None, and a
// configured target then needs a new socket.
TEST_F(SwitchAtConnect, ConfiguredAccountWithoutCurrentOpensASecondSocket) {
    fake.ws_scripts({{}, {WsStep::text(accounts_with("ACC2"))}});
    // The first replay brings no ACCOUNTS: its window is sat out.
    timing.first_window = 400ms;
    const auto conn = run("ACC2");
    ASSERT_TRUE(conn) << conn.error().display();
    EXPECT_EQ(fake.ws_connections(), 2u);
    EXPECT_THAT(err, HasSubstr("current=None, needs_new_ws=true"));
}

// The switch request has no listener to reach, so it fails as ErrorKind::Http. The first socket is
// dropped, and the loop checks event by event that no Close frame was sent on it.
TEST_F(SwitchAtConnect, UnreachableSwitchEndsTheConnectAndDropsTheSocketWithoutClose) {
    fake.ws_scripts({{WsStep::text(accounts_with("ACC1"))}});
    auto agent = net::Agent::create({.user_agent = "test"});
    ASSERT_TRUE(agent);
    auto first = connect_ws(fake.base_url(), "", fast_timing());
    ASSERT_TRUE(first);
    // Nothing listens on port 1.
    const auto result = switch_account_at_connect(*agent, "http://127.0.0.1:1", "tok", jar, "ACC2",
                                                  std::move(*first), fast_timing());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Http);
    ASSERT_TRUE(fake.wait_ws_ended(1, 5s));
    const auto received = fake.ws_received().at(0);
    for (const auto& event : received) EXPECT_NE(event.kind, fake::WsEvent::Kind::Close);
}

TEST_F(SwitchAtConnect, RefusedSwitchToAnotherAccountEndsTheConnect) {
    fake.ws_scripts({first_connection(), {WsStep::text(accounts_with("ACC2"))}});
    fake.account_switch(fake::Reply::with(403, "no such account"));
    const auto conn = run("ACC2");
    ASSERT_FALSE(conn);
    // The error carries the status and body of the refusal, and ws_connections stays at 1 because
    // no second socket is opened.
    EXPECT_EQ(conn.error(),
              Error::http("switch to account ACC2 refused with HTTP 403: no such account"));
    EXPECT_EQ(fake.ws_connections(), 1u);
    EXPECT_THAT(err,
                HasSubstr("[auth] switch_account got 403 for account ACC2: no such account\n"));
}

// With no configured account no switch request is sent and nothing is logged, although the replay
// left the current account unknown.
TEST_F(SwitchAtConnect, NoTargetDoesNothing) {
    // The replay brings no ACCOUNTS: its window is sat out.
    timing.first_window = 400ms;
    const auto conn = run(std::nullopt);
    ASSERT_TRUE(conn);
    EXPECT_THAT(fake.server().requests_to("/api/accounts/switch"), IsEmpty());
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace ostrelin::dxtrade
