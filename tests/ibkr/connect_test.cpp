/*
 * Runs connect_ibkr on another thread while the test thread plays the gateway through GatewaySide.
 * The adapter must send managed accounts (17), positions (74), open orders (16), account summary
 * (62) and PnL (92) in that order. These tests check how the replies are filtered into State, the
 * live-account guard, failed and stopped connects, and the socket closing afterwards. Pure helpers
 * (connect_hint, managed_accounts_with_retry, select_account) are tested directly with case
 * tables.
 */
#include "ibkr/connect.hpp"

#include <cmath>
#include <future>
#include <stop_token>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gateway_side.hpp"
#include "ibkr/detail/conversions.hpp"
#include "ibkr/detail/fetch.hpp"

namespace ostrelin::ibkr {
namespace {

using ::testing::ElementsAre;
using testing::Fields;
using testing::GatewaySide;
using ::testing::HasSubstr;
using testing::Snapshot;
using ::testing::StartsWith;

// Account ids in their original order, for comparison with ElementsAre.
std::vector<std::string> ids_of(const std::vector<Account>& accounts) {
    std::vector<std::string> ids;
    for (const auto& a : accounts) ids.push_back(a.id);
    return ids;
}

// The fixture gets the gateway, the connection, the log and the timing of GatewaySide as its own
// members.
class ConnectTest : public ::testing::Test, protected GatewaySide {};

TEST_F(ConnectTest, SelectsTheConfiguredAccountAndAppliesTheFilteredSnapshot) {
    Config config = testing::ibkr_config(gateway);
    config.account.id = "DU111";
    // The handshake lists DU222 first, so choosing DU111 shows that the configured account wins
    // over the first one.
    start(config, {"DU222", "DU111"});
    // Orders carrying this client id count as the adapter's own, so their ids are shown bare ("6")
    // rather than as "client:order".
    const int me = client_id();
    fake::StockOrder other_account{
        .order_id = 5, .account = "DU222", .status = "PreSubmitted", .client_id = me};
    fake::StockOrder own{
        .order_id = 6, .account = "DU111", .status = "PreSubmitted", .client_id = me};
    // Order 7's Filled status is sent after its open order, and the asserts below expect that
    // status not to be applied to it.
    fake::StockOrder own_filled{
        .order_id = 7, .symbol = "NVDA", .account = "DU111", .client_id = me};
    Snapshot snapshot;
    // The DU222 row belongs to another account, NVDA is flat and ODD has a NaN quantity;
    // serve_connect overwrites each row's request id.
    snapshot.positions = {fake::position(0, "DU111", 265598, "AAPL", "100", "150.5"),
                          fake::position(0, "DU222", 272093, "MSFT", "50", "410"),
                          fake::position(0, "DU111", 4815747, "NVDA", "0", "120"),
                          fake::position(0, "DU111", 76792991, "TSLA", "-20", "200"),
                          fake::position(0, "DU111", 1, "ODD", "NaN", "1")};
    // Order 5 belongs to DU222. Order 6's status comes before its open order, so its fill of 10 at
    // 150.3 attaches to it.
    snapshot.open_orders = {fake::open_order(kVersion, other_account),
                            fake::order_status(own, "Submitted", "10", "90", "150.3"),
                            fake::open_order(kVersion, own), fake::open_order(kVersion, own_filled),
                            fake::order_status(own_filled, "Filled", "100", "0", "120")};
    // NetLiquidation "abc" and an empty BuyingPower cannot be parsed and must not reach the
    // metrics, and the DU222 row is ignored. Of the two RealizedPnL rows, only the BASE value 2
    // ends up in dayClosedPl.
    snapshot.summary = {
        {"DU111", "NetLiquidation", "abc"},    {"DU111", "BuyingPower", ""},
        {"DU111", "AvailableFunds", "1000.5"}, {"DU222", "TotalCashValue", "7"},
        {"DU111", "RealizedPnL", "1", "EUR"},  {"DU111", "RealizedPnL", "2", "BASE"}};

    const auto requests = serve_connect({"DU222", "DU111"}, snapshot);
    auto connected = result();
    ASSERT_TRUE(connected) << connected.error().display();

    // The request id is copied from the frame itself, so only the other fields are checked:
    // message 74, version 1, the account and an empty last field.
    EXPECT_EQ(requests[0], (Fields{"74", "1", requests[0].at(2), "DU111", ""}));
    EXPECT_EQ(requests[1], (Fields{"16", "1"}));
    ASSERT_EQ(requests[2].size(), 5u);
    EXPECT_EQ(requests[2][1], "1");
    EXPECT_EQ(requests[2][3], "All");
    EXPECT_EQ(requests[2][4], ACCOUNT_SUMMARY_TAGS);
    // pnl_id was read from this same frame by serve_connect, so the check covers the account and
    // the field layout, not the id's value.
    EXPECT_EQ(requests[3], (Fields{"92", std::to_string(pnl_id), "DU111", ""}));

    const State& state = connected->state;
    EXPECT_THAT(ids_of(state.accounts), ElementsAre("DU222", "DU111"));
    ASSERT_TRUE(state.current_account);
    EXPECT_EQ(*state.current_account, account_from_ibkr("DU111"));

    // Another account's row and a flat one are left out; a quantity TWS could
    // not give (NaN) is not taken for a flat position.
    ASSERT_EQ(state.positions.size(), 3u);
    EXPECT_EQ(state.positions[0].symbol, "AAPL");
    EXPECT_EQ(state.positions[1].symbol, "TSLA");
    // A short of 20 at 200 gives a positive cost: 20 × 200 = 4000.
    EXPECT_EQ(state.positions[1].cost, 4000);
    EXPECT_EQ(state.positions[2].symbol, "ODD");
    // value_or(0) would give 0 for an absent quantity, so this passes only if the quantity is
    // present and NaN.
    EXPECT_TRUE(std::isnan(state.positions[2].quantity.value_or(0)));

    // The selected account's open orders, each with the status seen before it;
    // another account's order is not listed under this one.
    ASSERT_EQ(state.orders.size(), 2u);
    EXPECT_EQ(state.orders[0]->orderId, "6");
    EXPECT_EQ(state.orders[0]->status, "WORKING");
    EXPECT_EQ(state.orders[0]->filledQuantity, 10);
    EXPECT_EQ(state.orders[0]->averagePrice, 150.3);
    EXPECT_EQ(state.orders[1]->orderId, "7");
    EXPECT_EQ(state.orders[1]->status, "WORKING");
    EXPECT_FALSE(state.orders[1]->filledQuantity);
    // One arrival entry for each order listed.
    EXPECT_EQ(state.order_arrivals.size(), 2u);
    EXPECT_TRUE(connected->warnings.empty());

    ASSERT_TRUE(state.metrics);
    AccountMetrics expected;
    expected.availableFunds = 1000.5;
    expected.dayClosedPl = 2;
    EXPECT_EQ(*state.metrics, expected);

    EXPECT_EQ(connected->broker->broker_name(), "ibkr");
    connected->broker->disconnect();
    // Disconnecting must close the socket as seen from the gateway's side.
    EXPECT_TRUE(conn->wait_closed());
}

// "du111" differs only in case, and matching is exact, so the first account, DU222, is selected.
TEST_F(ConnectTest, EmptySnapshotLeavesOnlyTheAccounts) {
    Config config = testing::ibkr_config(gateway);
    config.account.id = "du111";
    auto connected = connect(config, {"DU222", "DU111"});
    const State& state = connected.state;
    EXPECT_THAT(ids_of(state.accounts), ElementsAre("DU222", "DU111"));
    EXPECT_EQ(state.current_account->id, "DU222");
    EXPECT_TRUE(state.positions.empty());
    EXPECT_TRUE(state.orders.empty());
    // With no summary rows there are no metrics at all, not an empty metrics value.
    EXPECT_FALSE(state.metrics);
    EXPECT_TRUE(state.metrics_by_account.empty());
    connected.broker->disconnect();
}

// "U123" has no DU prefix, so it is a live account; without allow_live the connect is refused
// after the managed accounts reply and the socket is closed.
TEST_F(ConnectTest, LiveAccountGuard) {
    Config config = testing::ibkr_config(gateway);
    start(config, {"U123"});
    expect("17");
    conn->send(fake::managed_accounts({"U123"}));
    auto refused = result();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::live_account_guard("U123", false));
    EXPECT_TRUE(conn->wait_closed()) << "the client must be released";

    config.account.allow_live = true;
    auto allowed = connect(config, {"U123"});
    EXPECT_EQ(allowed.state.current_account->id, "U123");
    allowed.broker->disconnect();
}

// The socket closes while the managed accounts reply is awaited; the failure is reported with kind
// Config and the connection error in its text.
TEST_F(ConnectTest, ManagedAccountsLostConnectionGivesUpAfterFourAttempts) {
    start(testing::ibkr_config(gateway), {"DU1"});
    expect("17");
    conn->close();
    auto failed = result();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Config);
    EXPECT_THAT(failed.error().message(), StartsWith("Failed to get managed accounts: "));
    EXPECT_THAT(failed.error().message(), HasSubstr("connection"));
}

TEST_F(ConnectTest, ManagedAccountsEmptyOrRefused) {
    start(testing::ibkr_config(gateway), {"DU1"});
    expect("17");
    conn->send(fake::managed_accounts({}));
    auto empty = result();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), Error::config("No managed accounts returned by TWS"));
}

// For each step, the gateway answers every request before it and leaves that message unanswered.
// The connect must still be waiting after 200 ms, then end within 2 s of the stop with an io error
// and its socket closed.
TEST_F(ConnectTest, AStopEndsTheConnectAtItsNextWaitWithItsSocketClosed) {
    // The message the gateway leaves unanswered before the stop comes.
    for (const std::string step : {"17", "74", "16", "62"}) {
        std::stop_source stop;
        auto stopped = std::async(std::launch::async, [&] {
            return connect_ibkr(testing::ibkr_config(gateway), log, timing, stop.get_token());
        });
        accept({"DU1"});
        // Frames are read until the one named by step; frames with no case below (such as 75) get
        // no reply.
        for (Fields request = expect("17"); request.at(0) != step;
             request = conn->read_frame().value()) {
            if (request[0] == "17") conn->send(fake::managed_accounts({"DU1"}));
            // The end marker carries the request id from field 2 of the positions request.
            if (request[0] == "74") conn->send(fake::position_end(std::stoi(request.at(2))));
            if (request[0] == "16") conn->send(fake::open_order_end());
        }
        ASSERT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
            << step;
        stop.request_stop();
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(2)), std::future_status::ready) << step;
        auto result = stopped.get();
        ASSERT_FALSE(result) << step;
        EXPECT_EQ(result.error(), Error::io("connect stopped: the connection is closing")) << step;
        EXPECT_TRUE(conn->wait_closed()) << step << ": the socket outlived the stop";
    }
}

// The hint appended to a connect failure depends on the client's error text: a refused connection
// asks whether TWS is running, while a connection closed right after the greeting reads as a reset
// and suggests a rejected client.
TEST(ConnectFailure, HintsFollowTheClientText) {
    std::string closed_address;
    {
        fake::FakeGateway closed;
        closed_address = closed.address();
    }
    Config refused;
    refused.broker.gateway_address = closed_address;
    auto r = connect_ibkr(refused);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Config);
    EXPECT_THAT(r.error().message(),
                ::testing::MatchesRegex("Failed to connect to TWS/Gateway at " + closed_address +
                                        " \\(client_id=[0-9]+\\): .*Connection refused.*"));
    EXPECT_THAT(r.error().message(),
                ::testing::EndsWith(" — is TWS/Gateway running and accepting API connections?"));

    fake::FakeGateway gateway;
    // The fake gateway reads the greeting and then closes, so the client sees a reset during the
    // handshake.
    auto closing = std::async(std::launch::async, [&] {
        if (auto c = gateway.accept()) {
            c->read_greeting();
            c->close();
        }
    });
    auto reset = connect_ibkr(testing::ibkr_config(gateway));
    closing.get();
    ASSERT_FALSE(reset);
    EXPECT_THAT(reset.error().message(), HasSubstr("connection reset"));
    EXPECT_THAT(reset.error().message(),
                ::testing::EndsWith(" — TWS/Gateway may have rejected the connection (duplicate "
                                    "client_id, or handshake failed). Check that TWS is running "
                                    "and API connections are enabled."));
}

// "failed to fill whole buffer" takes the reset hint even when the text also says "Connection
// refused", so that check comes first. "Connection reset by peer" gets no hint because matching is
// case-sensitive.
TEST(ConnectHint, FirstMatchWinsCaseSensitive) {
    const std::string reset_hint(connect_hint("connection reset"));
    const std::string refused_hint(connect_hint("Connection refused"));
    EXPECT_THAT(reset_hint, StartsWith(" — TWS/Gateway may have rejected"));
    EXPECT_EQ(refused_hint, " — is TWS/Gateway running and accepting API connections?");
    const std::pair<const char*, const std::string*> cases[] = {
        {"failed to fill whole buffer", &reset_hint},
        {"Connection refused; failed to fill whole buffer", &reset_hint},
        {"No connection could be made", &refused_hint},
        {"Connection reset by peer", nullptr},
        {"timed out", nullptr}};
    for (const auto& [text, hint] : cases)
        EXPECT_EQ(connect_hint(text), hint ? *hint : std::string()) << text;
}

// Only io resets lead to another call, at most four calls in all; any other error stops at once.
// On failure the error returned is the one from the last reply read.
TEST(ManagedAccountsRetry, RepeatsOnlyAfterResetsAtMostFourTimes) {
    using Reply = Result<std::vector<std::string>>;
    const Reply reset = fail(Error::io("connection reset by peer"));
    const Reply list = std::vector<std::string>{"DU1"};
    const Reply timeout = fail(Error::config("no managed accounts reply within 10000 ms"));
    struct Case {
        std::vector<Reply> replies;
        int calls;
        bool ok;
    };
    const Case cases[] = {
        {{list}, 1, true},
        {{reset, reset, reset, list}, 4, true},
        {{reset, reset, reset, reset, list}, 4, false},
        {{reset, timeout, list}, 2, false},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // calls counts the replies served and indexes the next one; in the five-reply case the
        // fifth is never read.
        auto result = managed_accounts_with_retry([&] { return c.replies[calls++]; });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result.has_value(), c.ok);
        if (!c.ok) {
            // calls - 1 is the index of the last reply served.
            EXPECT_EQ(result.error(), c.replies[calls - 1].error());
        }
    }
}

// Only an exact, case-sensitive code is chosen; a different case, a prefix, an empty id and no id
// all fall back to the first code.
TEST(SelectAccount, ExactMatchElseFirst) {
    const std::vector<std::string> codes{"DU222", "DU111"};
    EXPECT_EQ(select_account(codes, "DU111"), "DU111");
    for (const std::optional<std::string>& id :
         {std::optional<std::string>("du111"), std::optional<std::string>("DU11"),
          std::optional<std::string>(""), std::optional<std::string>()})
        EXPECT_EQ(select_account(codes, id), "DU222");
}

}  // namespace
}  // namespace ostrelin::ibkr
