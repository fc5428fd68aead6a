// The live-account guard and the default STOCK route written at connect,
// over the socket and over REST when the socket is gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect_support.hpp"
#include "dxtrade/detail/live_guard.hpp"
#include "dxtrade/detail/ws_connect.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;

// A state whose current account is ACC1 with the given paper flag; nullopt means the flag is
// unknown.
State with_account(std::optional<bool> paper) {
    State state;
    state.current_account = Account{.id = "ACC1", .paper_money = paper};
    return state;
}

// ACC1 current and paper; LIVE1 in the list too.
State with_live_in_list() {
    State state = with_account(true);
    state.accounts = {*state.current_account, Account{.id = "LIVE1", .paper_money = false}};
    return state;
}

// The account that the orders name decides, whether or not it is current. An order account absent
// from the state has an unknown flag and is refused. No order account at all is reported as
// "unknown". allow_live lets every case here pass.
TEST(LiveAccountGuard, OnlyAPaperOrderAccountPassesUnlessLiveIsAllowed) {
    struct Case {
        bool allow_live;
        State state;
        std::optional<std::string> order_account;
        std::optional<Error> error;
    };
    const std::vector<Case> cases = {
        {false, with_account(true), "ACC1", std::nullopt},
        {false, with_account(false), "ACC1", Error::live_account_guard("ACC1", false)},
        {false, with_account(std::nullopt), "ACC1",
         Error::live_account_guard("ACC1", std::nullopt)},
        {false, State{}, std::nullopt, Error::live_account_guard("unknown", std::nullopt)},
        {true, State{}, std::nullopt, std::nullopt},
        {true, with_account(false), "ACC1", std::nullopt},
        // Orders name another account than the current one: that account decides.
        {false, with_live_in_list(), "LIVE1", Error::live_account_guard("LIVE1", false)},
        {false, with_account(true), "ACC9", Error::live_account_guard("ACC9", std::nullopt)},
        {false, State{.accounts = {Account{.id = "P2", .paper_money = true}}}, "P2", std::nullopt},
        {true, with_live_in_list(), "LIVE1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order_account.value_or("none"));
        const auto result = check_live_account_guard(c.allow_live, c.state, c.order_account);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result);
        }
    }
}

// Keys come out sorted, so "body" precedes "type", and no spaces are added.
TEST(DefaultRouteMessage, IsCompactWithSortedKeys) {
    EXPECT_EQ(
        user_settings_message({{"DEFAULT_ORDER_ROUTE_7 STOCK", "SMART"}}),
        R"({"body":{"settings":{"DEFAULT_ORDER_ROUTE_7 STOCK":"SMART"}},"type":"SAVE_USER_SETTINGS"})");
}

// Each ensure opens a new connection to the same fake, so sent texts and REST requests add up
// across calls within one test.
class DefaultRoute : public Test {
protected:
    // Connects to the fake with the given script and runs the route step.
    std::optional<std::string> ensure(const State& state, const std::optional<std::string>& target,
                                      fake::WsScript script = {}) {
        fake.ws_scripts({std::move(script)});
        auto agent = net::Agent::create({.user_agent = "test"});
        // No ACCOUNTS comes: keep the replay short.
        auto timing = fast_timing();
        timing.first_window = 200ms;
        auto conn = connect_ws(fake.base_url(), "", timing);
        // A failed set-up is reported, and the call ends with no route.
        if (!agent || !conn) {
            ADD_FAILURE() << "set-up failed";
            return std::nullopt;
        }
        RecordingSink log;
        // The route step gets the state and the target, the open socket, and for the REST fallback
        // the agent, base URL, CSRF token, jar and log.
        auto route = ensure_default_stock_route(
            state, target, conn->socket, {*agent, fake.base_url(), "tok", jar, log}, fast_timing());
        err = log.text();
        {
            // Released here, so the fake sees the end at once.
            const WsConnection done = std::move(*conn);
        }
        // Waits up to 5 s for every connection so far to end, so that texts_sent sees every frame
        // the step sent.
        fake.wait_ws_ended(fake.ws_connections(), 5s);
        return route;
    }

    // The text frames the fake received over all connections of the test, in order.
    std::vector<std::string> texts_sent() const {
        std::vector<std::string> out;
        for (const auto& connection : fake.ws_received())
            for (const auto& event : connection)
                if (event.kind == fake::WsEvent::Kind::Text) out.push_back(event.data);
        return out;
    }

    fake::DxTradeSession fake;
    CookieJar jar{{"SID", "s"}};
    std::string err;
};

// A stored user setting with no known route sends nothing and gives no route. Once default_routes
// knows R1, that route is given, still with nothing written.
TEST_F(DefaultRoute, StoredSettingWritesNothing) {
    State state = with_account(true);
    state.user_settings["DEFAULT_ORDER_ROUTE_ACC1 STOCK"] = "R1";
    EXPECT_EQ(ensure(state, "ACC1"), std::nullopt);
    state.default_routes["ACC1"]["STOCK"] = "R1";
    EXPECT_EQ(ensure(state, "ACC1"), "R1");
    EXPECT_THAT(texts_sent(), IsEmpty());
    EXPECT_THAT(fake.server().requests_to("/api/users/settings"), IsEmpty());
}

TEST_F(DefaultRoute, MissingSettingWritesTheKnownRouteOrSmartOverTheSocket) {
    State state = with_account(true);
    // With no setting and no known route, SMART is written over the open socket and given back.
    EXPECT_EQ(ensure(state, "ACC1"), "SMART");
    EXPECT_THAT(
        texts_sent(),
        ElementsAre(
            R"({"body":{"settings":{"DEFAULT_ORDER_ROUTE_ACC1 STOCK":"SMART"}},"type":"SAVE_USER_SETTINGS"})"));

    // A known route is written instead of SMART. The socket is open, so REST is not used.
    state.default_routes["ACC1"]["STOCK"] = "ARCA";
    EXPECT_EQ(ensure(state, "ACC1"), "ARCA");
    EXPECT_THAT(texts_sent(), Contains(HasSubstr(R"("DEFAULT_ORDER_ROUTE_ACC1 STOCK":"ARCA")")));
    EXPECT_THAT(fake.server().requests_to("/api/users/settings"), IsEmpty());
}

TEST_F(DefaultRoute, NoTargetWritesNothing) {
    // Without a target account, nothing is written and no route is given.
    EXPECT_EQ(ensure(State{}, std::nullopt), std::nullopt);
    EXPECT_THAT(texts_sent(), IsEmpty());
}

TEST_F(DefaultRoute, ClosedSocketFallsBackToRestAndAFailedPutOnlyWarns) {
    const State state = with_account(true);
    // The script closes the socket, so the setting goes out as a PUT. Its body lacks the "type"
    // wrapper, and the request carries the token and the jar's cookie.
    EXPECT_EQ(ensure(state, "ACC1", {WsStep::close()}), "SMART");
    const auto puts = fake.server().requests_to("/api/users/settings");
    ASSERT_THAT(puts, SizeIs(1));
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_EQ(puts[0].body, R"({"settings":{"DEFAULT_ORDER_ROUTE_ACC1 STOCK":"SMART"}})");
    EXPECT_THAT(puts[0].values("X-CSRF-Token"), ElementsAre("tok"));
    EXPECT_THAT(puts[0].values("Cookie").at(0), Eq("SID=s"));
    EXPECT_EQ(err, "");

    // A 500 from the PUT still gives SMART and only logs a warning that names the URL and the
    // status.
    fake.settings(fake::Reply::with(500, "broken"));
    EXPECT_EQ(ensure(state, "ACC1", {WsStep::close()}), "SMART");
    EXPECT_EQ(err, "[connect] WARNING: Could not set default stock route via REST: " +
                       fake.base_url() + "/api/users/settings: status code 500\n");
}

}  // namespace
}  // namespace ostrelin::dxtrade
