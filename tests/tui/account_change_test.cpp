// An account change, whichever side makes it: the orders listed, the
// selections, the active symbol and the account that orders name move with
// the header; orders of another account are journaled, never listed. With
// allow_live off, no new order goes to an account not marked paper.

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;

Order of(std::string id, std::string symbol, std::string time) {
    Order o = order(std::move(id), "WORKING", "2026-03-02T" + std::move(time) + "Z");
    o.instrument = std::move(symbol);
    return o;
}

const std::vector<Account> kAccounts = {account("A1", true), account("A2", true),
                                        account("L2", false)};

// A1 current with two orders and a position; the AAPL order is selected and active.
struct AccountTurns : Turns {
    Receiver<tui::OrderLogMessage> journal;

    AccountTurns() {
        auto [tx, rx] = make_channel<tui::OrderLogMessage>();
        f.inside.set_journal(std::move(tx));
        journal = std::move(rx);
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        updates.send(update::Accounts{kAccounts, account("A1", true)});
        Quote quote;
        quote.symbol = "AAPL";
        quote.ask = 190.0;
        updates.send(update::PriceUpdate{quote});
        positions({position("AAPL", 5)}, "A1");
        orders({of("O1", "AAPL", "10:00:00"), of("O2", "MSFT", "09:00:00")}, "A1");
        f.inside.focus_orders() = true;
        turn();
        f.inside.orders_table().select(0);
        f.inside.positions_table().select(0);
        turn();
    }

    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (const Order& o : f.app.sorted_orders()) ids.push_back(*o.orderId);
        return ids;
    }
    // Order ids of every batch the journal was sent, with their account.
    std::vector<std::string> journaled() {
        std::vector<std::string> ids;
        tui::OrderLogMessage message;
        while (journal.try_recv(message) == TryRecv::Value) {
            if (const auto* batch = std::get_if<tui::log_message::Batch>(&message)) {
                for (const Order& o : batch->orders)
                    ids.push_back(batch->account_id + ":" + *o.orderId);
            }
        }
        return ids;
    }
};

struct ChangeCase {
    const char* name;
    std::vector<BrokerUpdate> pushed;
    bool changed;
    std::vector<std::string> listed;
};

class AccountChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AccountChange, ClearsWhatTheOldAccountShowed) {
    const ChangeCase& c = GetParam();
    AccountTurns t;
    ASSERT_EQ(t.f.app.active_symbol(), "AAPL");
    for (const BrokerUpdate& update : c.pushed) t.updates.send(update);
    t.turn();
    EXPECT_EQ(t.listed(), c.listed);
    if (c.changed) {
        EXPECT_EQ(t.f.app.orders_table().selected, std::nullopt);
        EXPECT_EQ(t.f.app.positions_table().selected, std::nullopt);
        EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    } else {
        EXPECT_EQ(t.selected_order_id(), "O1");
        EXPECT_EQ(t.f.app.positions_table().selected, 0u);
        EXPECT_EQ(t.f.app.active_symbol(), "AAPL");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountChange,
    ::testing::Values(
        ChangeCase{"PushedSwitchToAnother", {update::AccountSwitched{"A2"}}, true, {}},
        ChangeCase{
            "NewAccountsOrdersListed",
            {update::AccountSwitched{"A2"}, update::Orders{"A2", {of("O3", "IBM", "11:00:00")}}},
            true,
            {"O3"}},
        ChangeCase{
            "AccountsNamingAnother", {update::Accounts{kAccounts, account("A2", true)}}, true, {}},
        ChangeCase{
            "OldAccountsOrdersAfterTheSwitch",
            {update::AccountSwitched{"A2"}, update::Orders{"A1", {of("O4", "AAPL", "12:00:00")}}},
            true,
            {}},
        ChangeCase{
            "OldAccountsOrdersBeforeTheSwitch",
            {update::Orders{"A1", {of("O5", "AAPL", "12:00:00")}}, update::AccountSwitched{"A2"},
             update::Orders{"A2", {of("O6", "IBM", "12:01:00")}}},
            true,
            {"O6"}},
        ChangeCase{"SwitchToTheSameAccount", {update::AccountSwitched{"A1"}}, false, {"O1", "O2"}},
        ChangeCase{"AccountsNamingTheSame",
                   {update::Accounts{kAccounts, account("A1", true)}},
                   false,
                   {"O1", "O2"}},
        ChangeCase{
            "SwitchToAnUnknownAccount", {update::AccountSwitched{"ZZ"}}, false, {"O1", "O2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The switch call blocks the UI thread, so what the server pushes meanwhile
// waits in the channel: the old account's last orders, the switch, the new
// account's orders, and a late one of the old account.
TEST(AccountChange, UpdatesThatArriveWhileTheSwitchBlocksLandOnTheirOwnAccount) {
    AccountTurns t;
    t.f.broker->during_switch = [&] {
        t.orders({of("O7", "AAPL", "12:00:00")}, "A1");
        t.updates.send(update::AccountSwitched{"A2"});
        t.orders({of("O8", "IBM", "12:01:00")}, "A2");
        t.orders({of("O9", "AAPL", "12:02:00")}, "A1");
    };
    t.f.ch(U'a');
    ASSERT_EQ(t.f.app.account_index(), 0u);
    t.f.named(KeyKind::Down);
    t.f.named(KeyKind::Enter);
    EXPECT_EQ(t.f.app.status(), "Switching to A2");
    // Until the server reports the switch, the screen and the orders stay on A1.
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"O1", "O2"}));
    t.f.ch(U'x');
    EXPECT_EQ(t.f.broker->calls.back(), "cancel_order(A1,O1)");

    t.turn();
    EXPECT_EQ(t.f.app.state().current_account_id(), "A2");
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"O8"}));
    EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    EXPECT_EQ(t.journaled(),
              (std::vector<std::string>{"A1:O1", "A1:O2", "A1:O7", "A2:O8", "A1:O9"}));
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "No order selected — use ↑↓ to select");
    t.f.named(KeyKind::Down);
    t.turn();
    t.f.ch(U'x');
    EXPECT_EQ(t.f.broker->calls.back(), "cancel_order(A2,O8)");
    t.updates.send(update::PriceUpdate{Quote{.ask = 150.0, .symbol = "IBM"}});
    t.turn();
    t.f.ch(U'g');
    ASSERT_EQ(t.f.broker->orders.size(), 1u);
    EXPECT_EQ(t.f.broker->orders[0].account_id, "A2");
    EXPECT_EQ(t.f.broker->orders[0].symbol, "IBM");
}

TEST(AccountChange, ARefusedSwitchKeepsTheAccountAndItsOrders) {
    AccountTurns t;
    t.f.broker->switch_reply = fail(Error::http("switch to account A2 refused with HTTP 403"));
    t.f.ch(U'a');
    t.f.named(KeyKind::Down);
    t.f.named(KeyKind::Enter);
    t.turn();
    EXPECT_EQ(t.f.app.status(),
              "Switch error: HTTP error: switch to account A2 refused with HTTP 403");
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"O1", "O2"}));
    t.f.ch(U'g');
    ASSERT_EQ(t.f.broker->orders.size(), 1u);
    EXPECT_EQ(t.f.broker->orders[0].account_id, "A1");
}

struct LiveCase {
    const char* name;
    std::optional<Account> current;
    bool allow_live;
    // Empty when new orders go out.
    std::string blocked;
};

class LiveAccountCheck : public ::testing::TestWithParam<LiveCase> {};

// Every road to a new order: Order Entry, limit_buy, limit_sell, close_half.
TEST_P(LiveAccountCheck, RefusesNewOrdersOnlyAndOnlyOnAccountsNotMarkedPaper) {
    const LiveCase& c = GetParam();
    AppFixture f;
    f.inside.config().account.allow_live = c.allow_live;
    f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt},
                          {"h", "limit_sell", 1.0, std::nullopt},
                          {"C", "close_half", {}, {}},
                          {"X", "close_position", {}, {}}});
    f.inside.state().current_account = c.current;
    f.inside.state().positions = {position("AAPL", 10)};
    f.inside.state().quotes = {{"AAPL", Quote{.bid = 10.0, .ask = 10.5}}};
    f.inside.active_symbol() = "AAPL";
    for (const char32_t key : {U'g', U'h', U'C'}) {
        f.inside.status().clear();
        f.ch(key);
        if (c.blocked.empty()) {
            EXPECT_TRUE(f.app.status().find(" → ok-1") != std::string::npos) << f.app.status();
        } else {
            EXPECT_EQ(f.app.status(), c.blocked) << static_cast<char>(key);
        }
    }
    f.ch(U'b');
    f.type("3");
    f.named(KeyKind::Enter);
    EXPECT_EQ(f.app.order_form().message, c.blocked.empty() ? "Sent: ok-1" : c.blocked);
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.broker->orders.size(), c.blocked.empty() ? 4u : 0u);

    // Cancels and closes reduce risk: never blocked.
    f.ch(U'X');
    EXPECT_EQ(f.app.status(), "Closing AAPL");
    f.inside.order_map() = {{"O1", order("O1", "WORKING")}};
    f.inside.focus_orders() = true;
    f.inside.orders_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Cancelling O1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveAccountCheck,
    ::testing::Values(LiveCase{"Paper", account("P1", true), false, ""},
                      LiveCase{"Live", account("L1", false), false,
                               "Blocked: L1 is a live account (enable allow_live to trade live)"},
                      LiveCase{"NoPaperFlag", account("N1", std::nullopt), false,
                               "Blocked: N1 is a live account (enable allow_live to trade live)"},
                      LiveCase{
                          "NoCurrentAccount", std::nullopt, false,
                          "Blocked: unknown is a live account (enable allow_live to trade live)"},
                      LiveCase{"LiveAllowed", account("L1", false), true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A server-pushed switch to a live account: the next order is checked against it.
TEST(LiveAccountCheck, FollowsAPushedSwitch) {
    AccountTurns t;
    t.f.inside.config().account.allow_live = false;
    t.updates.send(update::AccountSwitched{"L2"});
    t.updates.send(update::PriceUpdate{Quote{.ask = 190.0, .symbol = "AAPL"}});
    t.positions({position("AAPL", 5)}, "L2");
    t.turn();
    t.f.inside.positions_table().select(0);
    t.f.inside.focus_orders() = false;
    t.turn();
    ASSERT_EQ(t.f.app.active_symbol(), "AAPL");
    t.f.ch(U'g');
    EXPECT_EQ(t.f.app.status(), "Blocked: L2 is a live account (enable allow_live to trade live)");
    EXPECT_TRUE(t.f.broker->orders.empty());
}

}  // namespace
}  // namespace ostrelin::testing
