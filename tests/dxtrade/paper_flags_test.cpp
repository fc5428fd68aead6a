// The broker's own live-account refusal follows the accounts as the connect
// found them and as the server pushes them afterwards.

#include "dxtrade/paper_flags.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxtrade/connect.hpp"
#include "dxtrade/connect_support.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::WsStep;

TEST(PaperFlags, FollowTheAccountsUpdates) {
    SharedPaperFlags flags;
    record_paper_flags(
        flags, Account{.id = "A1", .paper_money = true},
        {Account{.id = "A1", .paper_money = false}, Account{.id = "L1", .paper_money = false}});
    // The current account's own record wins, as the State's guard reads it.
    EXPECT_TRUE(check_order_account(false, flags, "A1"));
    EXPECT_EQ(check_order_account(false, flags, "L1").error(),
              Error::live_account_guard("L1", false));

    follow_paper_flags(flags, update::AccountSwitched{"L1"});
    EXPECT_TRUE(check_order_account(false, flags, "A1"));

    // A push replaces the list: an account it no longer names is unknown.
    follow_paper_flags(flags,
                       update::Accounts{.available = {Account{.id = "L1", .paper_money = true}},
                                        .current = Account{.id = "L1", .paper_money = true}});
    EXPECT_TRUE(check_order_account(false, flags, "L1"));
    EXPECT_EQ(check_order_account(false, flags, "A1").error(),
              Error::live_account_guard("A1", std::nullopt));
    EXPECT_TRUE(check_order_account(true, flags, "A1"));
}

// Connected on paper ACC1; the server then pushes ACCOUNTS that mark it
// live. The broker refuses its next order although the front end's State
// has not been asked.
TEST(PaperFlags, APushedLiveFlagReachesTheBrokerThroughTheStream) {
    fake::DxTradeSession fake;
    auto script = paper_replay();
    script.push_back(WsStep::live(50ms));
    fake.ws_scripts({script});
    store_credentials("u", "p");
    auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing());
    ASSERT_TRUE(connected) << connected.error().display();
    const OrderRequest order{
        .account_id = "ACC1", .symbol = "AAPL", .quantity = 1, .limit_price = 10.0};
    ASSERT_TRUE(connected->broker->place_order(order));

    auto stream = connected->start_stream();
    ASSERT_TRUE(stream);
    const auto live = fake::account_json("ACC1", "PAPER-1", false);
    fake.push(fake::accounts_frame(live, nlohmann::json::array({live})));
    bool pushed = false;
    while (!pushed) {
        const auto update = stream->updates.recv_for(30s);
        ASSERT_TRUE(update);
        pushed = std::holds_alternative<update::Accounts>(*update);
    }
    const std::size_t orders = fake.server().requests_to("/api/orders/single").size();
    EXPECT_EQ(connected->broker->place_order(order).error(),
              Error::live_account_guard("ACC1", false));
    EXPECT_EQ(fake.server().requests_to("/api/orders/single").size(), orders);
    connected->broker->disconnect();
}

}  // namespace
}  // namespace ostrelin::dxtrade
