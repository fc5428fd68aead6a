// An account change, whichever side makes it: the orders listed, the
// selections, the active symbol and the account that orders name move with
// the header; orders of another account are journaled, never listed. With
// allow_live off, no new order goes to an account not marked paper.

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;

// Builds a WORKING order for the given symbol, stamped with the given time on one fixed day in
// UTC.
Order of(std::string id, std::string symbol, std::string time) {
    Order o = order(std::move(id), "WORKING", "2026-03-02T" + std::move(time) + "Z");
    o.instrument = std::move(symbol);
    return o;
}

// A1 and A2 are marked paper. L2 is not, and the gate tests treat it as live.
const std::vector<Account> kAccounts = {account("A1", true), account("A2", true),
                                        account("L2", false)};

// A1 current with two orders and a position; the AAPL order is selected and active.
struct AccountTurns : Turns {
    // Receives everything the app sends to the order journal since construction, until journaled()
    // drains it.
    Receiver<tui::OrderLogMessage> journal;

    AccountTurns() {
        auto [tx, rx] = make_channel<tui::OrderLogMessage>();
        f.inside.set_journal(std::move(tx));
        journal = std::move(rx);
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        updates.send(update::Accounts{kAccounts, account("A1", true)});
        Quote quote;
        quote.symbol = "AAPL";
        // The ask gives the limit_buy bound to g a price, which shows up as "@ 190.00" in later
        // statuses.
        quote.ask = 190.0;
        updates.send(update::PriceUpdate{quote});
        positions({position("AAPL", 5)}, "A1");
        orders({of("O1", "AAPL", "10:00:00"), of("O2", "MSFT", "09:00:00")}, "A1");
        // Focus on the orders table makes x act on the selected order.
        f.inside.focus_orders() = true;
        turn();
        // Rows can be selected only after the first turn has brought the orders and positions in,
        // and the second turn applies the selection. Index 0 is O1 because newer orders are listed
        // first.
        f.inside.orders_table().select(0);
        f.inside.positions_table().select(0);
        turn();
    }

    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        // Ids come in the table's order, so O1 at 10:00 is listed before O2 at 09:00.
        for (const Order& o : f.app.sorted_orders()) ids.push_back(*o.orderId);
        return ids;
    }
    // Order ids of every batch the journal was sent, with their account.
    std::vector<std::string> journaled() {
        std::vector<std::string> ids;
        tui::OrderLogMessage message;
        // Drains without blocking, and only Batch messages contribute ids.
        while (journal.try_recv(message) == TryRecv::Value) {
            if (const auto* batch = std::get_if<tui::log_message::Batch>(&message)) {
                for (const SharedOrder& o : batch->orders)
                    ids.push_back(batch->account_id + ":" + *o->orderId);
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
    // All pushed updates wait in the channel, so one turn handles them in the order they were
    // sent.
    for (const BrokerUpdate& update : c.pushed) t.updates.send(update);
    t.turn();
    EXPECT_EQ(t.listed(), c.listed);
    // The new account's orders are asked for once it is current, not before.
    EXPECT_EQ(std::ranges::count(t.f.broker->calls, "request_order_history"), c.changed ? 1 : 0);
    if (c.changed) {
        EXPECT_EQ(t.f.app.orders_table().selected, std::nullopt);
        EXPECT_EQ(t.f.app.positions_table().selected, std::nullopt);
        EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
        EXPECT_EQ(t.f.app.status(), "Now on A2");
    } else {
        EXPECT_EQ(t.selected_order_id(), "O1");
        EXPECT_EQ(t.f.app.positions_table().selected, 0u);
        EXPECT_EQ(t.f.app.active_symbol(), "AAPL");
    }
}

// Orders that A1 pushes after the switch, or before it in the same turn, are left out of the list,
// and so are O4 and O5. A switch to ZZ, which is not in kAccounts, changes nothing.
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
    // Runs inside the broker's switch call, so these updates are queued while the UI thread is
    // blocked and are handled only at the next turn.
    t.f.broker->during_switch = [&] {
        t.orders({of("O7", "AAPL", "12:00:00")}, "A1");
        t.updates.send(update::AccountSwitched{"A2"});
        t.orders({of("O8", "IBM", "12:01:00")}, "A2");
        t.orders({of("O9", "AAPL", "12:02:00")}, "A1");
    };
    // a opens the account chooser on A1. Down moves to A2, and Enter makes the switch call.
    t.f.ch(U'a');
    ASSERT_EQ(t.f.app.account_index(), 0u);
    t.f.named(KeyKind::Down);
    t.f.named(KeyKind::Enter);
    EXPECT_EQ(t.f.app.status(), "Switching to A2");
    // Until the server reports the switch, the screen and the orders stay on A1.
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"O1", "O2"}));
    t.f.ch(U'x');
    // Before the turn, x still cancels A1's selected order.
    EXPECT_EQ(t.f.broker->calls.back(), "cancel_order(A1,O1)");

    // The turn handles the queue in order. O7 and O9 belong to A1 and are journaled but not
    // listed, while O8 becomes A2's only listed order.
    t.turn();
    EXPECT_EQ(t.f.app.state().current_account_id(), "A2");
    EXPECT_EQ(t.listed(), (std::vector<std::string>{"O8"}));
    EXPECT_EQ(t.f.app.active_symbol(), std::nullopt);
    // O1 and O2 are still here because nothing drained the journal after the constructor sent
    // them.
    EXPECT_EQ(t.journaled(),
              (std::vector<std::string>{"A1:O1", "A1:O2", "A1:O7", "A2:O8", "A1:O9"}));
    // The switch cleared the selection, so x has no order to cancel.
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "No order selected — use ↑↓ to select");
    t.f.named(KeyKind::Down);
    t.turn();
    t.f.ch(U'x');
    EXPECT_EQ(t.f.broker->calls.back(), "cancel_order(A2,O8)");
    // With O8 selected, IBM needs a quote before g can place an order for it.
    t.updates.send(update::PriceUpdate{Quote{.ask = 150.0, .symbol = "IBM"}});
    t.turn();
    t.f.ch(U'g');
    ASSERT_EQ(t.f.broker->orders.size(), 1u);
    EXPECT_EQ(t.f.broker->orders[0].account_id, "A2");
    EXPECT_EQ(t.f.broker->orders[0].symbol, "IBM");
}

// A busy day is held once: the journal is sent the very orders the table and
// the account state hold, also those of an account the table does not list.
TEST(AccountChange, TheJournalIsSentTheOrdersTheTableHolds) {
    AccountTurns t;
    (void)t.journaled();
    t.orders({of("O3", "IBM", "11:00:00"), of("O4", "MSFT", "11:01:00")}, "A1");
    t.orders({of("O5", "IBM", "11:02:00")}, "A2");
    t.turn();
    std::vector<const Order*> sent;
    tui::OrderLogMessage message;
    while (t.journal.try_recv(message) == TryRecv::Value) {
        for (const SharedOrder& o : std::get<tui::log_message::Batch>(message).orders)
            sent.push_back(o.get());
    }
    ASSERT_EQ(sent.size(), 3u);
    // Comparing addresses shows that the journal, the order map and the account state all point to
    // the same order objects.
    EXPECT_EQ(sent[0], &t.f.app.order_map().at("O3"));
    EXPECT_EQ(sent[1], &t.f.app.order_map().at("O4"));
    EXPECT_EQ(sent[0], t.f.app.state().orders[0].get());
    EXPECT_EQ(*sent[2]->orderId, "O5");
    // O5 belongs to A2, which is not current: it is journaled but kept out of the order map.
    EXPECT_FALSE(t.f.app.order_map().contains("O5"));
}

TEST(AccountChange, ARefusedSwitchKeepsTheAccountAndItsOrders) {
    AccountTurns t;
    // The broker refuses the switch, so the switch call returns this error.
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
    // The refused switch left A1 current, so the next order goes to A1.
    EXPECT_EQ(t.f.broker->orders[0].account_id, "A1");
}

// Every action of the hotkey table bound to a key, A1 current with an AAPL
// position highlighted and quoted on both sides; an Order Entry popup filled
// in before the situation of the case and confirmed after it.
struct GateTurns : Turns {
    // Each hotkey action, paired with the key bound to it: '1', '2' and so on, in the order
    // hotkey_actions lists them.
    std::vector<std::pair<char32_t, const tui::HotkeyAction*>> keys;

    GateTurns() {
        std::vector<HotkeyBinding> bindings;
        char32_t key = U'1';
        for (const tui::HotkeyAction& action : tui::App::hotkey_actions()) {
            bindings.push_back({std::string(1, static_cast<char>(key)), std::string(action.name),
                                1.0, std::nullopt});
            keys.emplace_back(key++, &action);
        }
        f.inside.set_hotkeys(bindings);
        updates.send(update::Accounts{kAccounts, account("A1", true)});
        // Both sides are quoted, so buy and sell actions each have a price.
        updates.send(update::PriceUpdate{Quote{.bid = 190.0, .ask = 190.1, .symbol = "AAPL"}});
        positions({position("AAPL", 10)});
        turn();
        f.inside.positions_table().select(0);
        turn();
        // b opens Order Entry for AAPL and "3" is typed. Esc returns to Normal, and the test later
        // sets the mode back to OrderEntry to send the form.
        f.ch(U'b');
        f.type("3");
        f.named(KeyKind::Esc);
    }
};

struct GateCase {
    const char* name;
    std::function<void(GateTurns&)> arrange;
    // What every new order says; empty: it goes out.
    std::string new_order;
    // What a close says.
    std::string close;
};

class OrderGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(OrderGate, RefusesEveryNewOrderTheSameWayAndLetsClosesReduceRisk) {
    const GateCase& c = GetParam();
    GateTurns t;
    c.arrange(t);
    // The count before any key, so orders placed during arrange do not count.
    const std::size_t placed_before = t.f.broker->orders.size();
    std::size_t sent = 0;
    for (const auto& [key, action] : t.keys) {
        // Cleared so each expectation reads the status the key itself left.
        t.f.inside.status().clear();
        t.f.ch(key);
        const std::string name(action->name);
        if (!tui::places_new_order(*action)) {
            EXPECT_EQ(t.f.app.status(), c.close) << name;
        } else if (c.new_order.empty()) {
            // The recording broker answers with ok-1, which a sent order reports in its status.
            EXPECT_NE(t.f.app.status().find(" → ok-1"), std::string::npos) << name;
            ++sent;
        } else {
            EXPECT_EQ(t.f.app.status(), c.new_order) << name;
        }
    }
    // Switching the mode directly reopens the form filled in by the constructor, so its Enter
    // meets the gate of the case.
    t.f.inside.mode() = tui::Mode::OrderEntry;
    t.f.named(KeyKind::Enter);
    EXPECT_EQ(t.f.app.order_form().message, c.new_order.empty() ? "Sent: ok-1" : c.new_order);
    if (c.new_order.empty()) ++sent;
    t.f.named(KeyKind::Esc);
    ASSERT_EQ(t.f.broker->orders.size(), placed_before + sent);
    // Whatever the gate lets through must name the account the state holds as current.
    for (std::size_t i = placed_before; i < t.f.broker->orders.size(); ++i)
        EXPECT_EQ(t.f.broker->orders[i].account_id, t.f.app.state().current_account_id());
    t.f.inside.status().clear();
    t.f.ch(U'x');
    // Here x reports exactly what a close reports, blocked or not.
    EXPECT_EQ(t.f.app.status(), c.close) << "x";
}

const std::string kClosed = "Closing AAPL";
const std::string kBlockedL2 = "Blocked: L2 is a live account (enable allow_live to trade live)";

// Changes the current account in the state directly, with no server update, and sets allow_live.
void make_current(GateTurns& t, std::optional<Account> current, bool allow_live) {
    t.f.inside.config().account.allow_live = allow_live;
    t.f.inside.state().current_account = std::move(current);
}

void end_the_stream(GateTurns& t) {
    // Resetting the sender ends the update stream, and the turn that follows notices it.
    t.updates.reset();
    t.turn();
}

// a, then Enter on A2; the server takes it and its push has not come.
void switch_to_a2(GateTurns& t) {
    t.f.ch(U'a');
    // Sets the chooser to A2 directly instead of pressing Down.
    t.f.inside.account_index() = 1;
    t.f.named(KeyKind::Enter);
    t.turn();
}

// A current account without the paper mark counts as live. With no current account, both new
// orders and closes are refused. After the stream ends, a close still goes out but warns that the
// table will not follow. During a pending switch, only new orders are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderGate,
    ::testing::Values(
        GateCase{"Paper", [](GateTurns&) {}, "", kClosed},
        GateCase{"Live", [](GateTurns& t) { make_current(t, account("L2", false), false); },
                 kBlockedL2, kClosed},
        GateCase{"NoPaperFlag",
                 [](GateTurns& t) { make_current(t, account("N1", std::nullopt), false); },
                 "Blocked: N1 is a live account (enable allow_live to trade live)", kClosed},
        GateCase{"LiveAllowed", [](GateTurns& t) { make_current(t, account("L2", false), true); },
                 "", kClosed},
        GateCase{"NoCurrentAccount", [](GateTurns& t) { make_current(t, std::nullopt, false); },
                 "No current account — press a to choose one",
                 "No current account — press a to choose one"},
        GateCase{"StreamEnded", end_the_stream, "Stream ended — press d, then c to connect again",
                 "Closing AAPL — the table will not follow until you connect again"},
        GateCase{"StreamEndedWithoutAccount",
                 [](GateTurns& t) {
                     make_current(t, std::nullopt, false);
                     end_the_stream(t);
                 },
                 "Stream ended — press d, then c to connect again",
                 "No current account — press a to choose one"},
        GateCase{"SwitchPending", switch_to_a2, "Switching to A2 — wait until the header shows it",
                 kClosed},
        GateCase{"SwitchPendingFromALiveAccount",
                 [](GateTurns& t) {
                     make_current(t, account("L2", false), false);
                     switch_to_a2(t);
                 },
                 "Switching to A2 — wait until the header shows it", kClosed}),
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
    // Focus on positions, so the active symbol comes from the selected AAPL position.
    t.f.inside.focus_orders() = false;
    t.turn();
    ASSERT_EQ(t.f.app.active_symbol(), "AAPL");
    t.f.ch(U'g');
    EXPECT_EQ(t.f.app.status(), "Blocked: L2 is a live account (enable allow_live to trade live)");
    // The pushed switch made L2 current, so the gate refuses g and no order reaches the broker.
    EXPECT_TRUE(t.f.broker->orders.empty());
}

// A1 current, a switch to A2 taken by the server and its push still on the way.
struct PendingTurns : AccountTurns {
    PendingTurns() {
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt},
                              {"h", "limit_sell", 1.0, std::nullopt},
                              {"C", "close_half", {}, {}},
                              {"X", "close_position", {}, {}}});
        updates.send(update::PriceUpdate{Quote{.bid = 189.9, .symbol = "AAPL"}});
        turn();
        // Cleared so only calls from the switch onwards are recorded.
        f.broker->calls.clear();
        f.ch(U'a');
        f.named(KeyKind::Down);
        f.named(KeyKind::Enter);
        turn();
    }
    // The key's status, and whether it sent an order.
    std::pair<std::string, bool> trade(char32_t key) {
        const std::size_t before = f.broker->orders.size();
        // Forced because a switch clears the active symbol, and every key should still have a
        // symbol to trade.
        f.inside.active_symbol() = "AAPL";
        f.ch(key);
        return {f.app.status(), f.broker->orders.size() > before};
    }
};

constexpr const char* kWaitForA2 = "Switching to A2 — wait until the header shows it";

// Until the header shows A2, a new order, a refresh or another switch would
// act on A1 under a status that names A2; x and the close hotkey still act on
// A1's rows, which are the ones shown.
TEST(PendingSwitch, NothingNewIsTradedUntilTheHeaderShowsTheAccount) {
    PendingTurns t;
    EXPECT_EQ(t.f.app.status(), "Switching to A2");
    EXPECT_EQ(t.f.inside.switch_target(), "A2");
    EXPECT_EQ(t.f.broker->calls, (std::vector<std::string>{"switch_account(A2)"}))
        << "the new account's orders are asked for once it is current";
    // Order entry (b, s), the chooser, a refresh, both limit orders and close_half are all refused
    // with the wait status, and none of them opens a mode.
    for (const char32_t key : {U'b', U's', U'a', U'r', U'g', U'h', U'C'}) {
        t.f.inside.status().clear();
        t.f.ch(key);
        EXPECT_EQ(t.f.app.status(), kWaitForA2) << static_cast<char>(key);
        EXPECT_EQ(t.f.app.mode(), tui::Mode::Normal) << static_cast<char>(key);
    }
    EXPECT_EQ(t.f.broker->calls.size(), 1u);
    t.f.ch(U'x');
    EXPECT_EQ(t.f.app.status(), "Cancelling O1");
    t.f.ch(U'X');
    EXPECT_EQ(t.f.app.status(), "Closing AAPL");
    // x and X act on A1 while the switch is pending, in the recording broker's call format.
    EXPECT_EQ(t.f.broker->calls,
              (std::vector<std::string>{"switch_account(A2)", "cancel_order(A1,O1)",
                                        "close_position(A1,,AAPL)"}));
    t.f.ch(U'd');
    // d drops the pending switch target.
    EXPECT_EQ(t.f.inside.switch_target(), std::nullopt);
}

struct EndCase {
    const char* name;
    std::function<void(PendingTurns&)> then;
    std::string status;
    // What the next limit_buy says; empty: it goes out, to `account`.
    std::string next_order;
    std::string account;
};

class PendingSwitchEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(PendingSwitchEnds, AndTheNextOrderGoesWhereTheHeaderSays) {
    const EndCase& c = GetParam();
    PendingTurns t;
    c.then(t);
    EXPECT_EQ(t.f.app.status(), c.status);
    const auto [said, sent] = t.trade(U'g');
    EXPECT_EQ(sent, c.next_order.empty()) << said;
    if (!c.next_order.empty()) {
        EXPECT_EQ(said, c.next_order);
        return;
    }
    EXPECT_EQ(t.f.broker->orders.back().account_id, c.account);
    EXPECT_EQ(t.f.app.state().current_account_id(), c.account);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingSwitchEnds,
    ::testing::Values(EndCase{"Confirmed",
                              [](PendingTurns& t) {
                                  t.updates.send(update::AccountSwitched{"A2"});
                                  t.updates.send(
                                      update::PriceUpdate{Quote{.ask = 190.0, .symbol = "AAPL"}});
                                  t.turn();
                              },
                              "Now on A2", "", "A2"},
                      EndCase{"NotConfirmedYet",
                              [](PendingTurns& t) {
                                  // One millisecond short of kSwitchConfirmWait, the switch is
                                  // still pending and orders are still refused.
                                  t.f.clock.advance(tui::kSwitchConfirmWait -
                                                    std::chrono::milliseconds(1));
                                  t.turn();
                              },
                              "Switching to A2", kWaitForA2, ""},
                      EndCase{"TimedOut",
                              [](PendingTurns& t) {
                                  // At exactly kSwitchConfirmWait the switch is given up: A1 stays
                                  // current and the next order goes to A1.
                                  t.f.clock.advance(tui::kSwitchConfirmWait);
                                  t.turn();
                              },
                              "Switch to A2 not confirmed — still on A1", "", "A1"},
                      EndCase{"StreamEnded",
                              [](PendingTurns& t) {
                                  t.updates.reset();
                                  t.turn();
                              },
                              "Stream ended — press d, then c to connect again",
                              "Stream ended — press d, then c to connect again", ""},
                      // Pushed by the server in between: shown, but ours is still on its way.
                      EndCase{"AnotherAccountPushed",
                              [](PendingTurns& t) {
                                  // A push naming L2 changes the header, but the switch to A2
                                  // stays pending, so orders are still refused.
                                  t.updates.send(update::AccountSwitched{"L2"});
                                  t.turn();
                              },
                              "Now on L2", kWaitForA2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusCase {
    const char* name;
    // Keys pressed on A1 before the server switches to A2.
    std::function<void(AccountTurns&)> before;
    std::string after;
};

class NowOn : public ::testing::TestWithParam<StatusCase> {};

// The header changes under the trader's eyes: the status says so, and an
// outcome of A1 that it replaces stays readable.
TEST_P(NowOn, SaysTheNewAccountAndKeepsAnOutcomeOfTheOld) {
    const StatusCase& c = GetParam();
    AccountTurns t;
    c.before(t);
    // The switch is pushed after the keys, as the server would report it, and handled at the next
    // turn.
    t.updates.send(update::AccountSwitched{"A2"});
    t.turn();
    EXPECT_EQ(t.f.app.status(), c.after);
    EXPECT_EQ(t.f.app.mode(), tui::Mode::Normal);
}

// A refresh's status is not kept after the switch, even when it replaced an order's outcome. An
// open Order Entry is closed, with what it sent, if anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, NowOn,
    ::testing::Values(StatusCase{"AfterAnOrder", [](AccountTurns& t) { t.f.ch(U'g'); },
                                 "Now on A2 (on A1: Buy AAPL ×1 @ 190.00 → ok-1)"},
                      StatusCase{"AfterARefusedOrder",
                                 [](AccountTurns& t) {
                                     t.f.broker->place_reply =
                                         fail(Error::order("rejected: market closed"));
                                     t.f.ch(U'g');
                                 },
                                 "Now on A2 (on A1: Buy error: rejected: market closed)"},
                      StatusCase{"AfterACancel", [](AccountTurns& t) { t.f.ch(U'x'); },
                                 "Now on A2 (on A1: Cancelling O1)"},
                      StatusCase{"AfterARefresh", [](AccountTurns& t) { t.f.ch(U'r'); },
                                 "Now on A2"},
                      StatusCase{"AfterAnOrderAndThenARefresh",
                                 [](AccountTurns& t) {
                                     t.f.ch(U'g');
                                     t.f.ch(U'r');
                                 },
                                 "Now on A2"},
                      StatusCase{"WithTheOrderEntryOpen",
                                 [](AccountTurns& t) {
                                     t.f.ch(U'b');
                                     t.f.type("5");
                                 },
                                 "Now on A2 — the order entry was closed, nothing was sent"},
                      StatusCase{"WithTheOrderEntryOpenAfterASend",
                                 [](AccountTurns& t) {
                                     t.f.ch(U'b');
                                     t.f.type("5");
                                     t.f.named(KeyKind::Enter);
                                 },
                                 "Now on A2 — the order entry was closed (on A1: Sent: ok-1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// An Order Entry opened on A1 would send on A2 at Enter, with no sign of the change.
TEST(AccountChange, AnOpenOrderEntryDoesNotOutliveItsAccount) {
    AccountTurns t;
    t.f.ch(U'b');
    t.f.type("5");
    ASSERT_EQ(t.f.app.mode(), tui::Mode::OrderEntry);
    ASSERT_EQ(t.f.app.order_form().symbol, "AAPL");
    // A pushed switch to a live account arrives while the form is open.
    t.updates.send(update::AccountSwitched{"L2"});
    t.turn();
    EXPECT_EQ(t.f.app.mode(), tui::Mode::Normal);
    t.f.named(KeyKind::Enter);
    // Because the switch closed Order Entry, Enter in Normal mode sends nothing.
    EXPECT_TRUE(t.f.broker->orders.empty());
}

// A pushed ACCOUNTS that names no current account: nothing is sent in no
// one's name, whatever allow_live says.
TEST(AccountChange, WithoutACurrentAccountNothingIsSent) {
    AccountTurns t;
    t.f.inside.set_hotkeys(
        {{"g", "limit_buy", 1.0, std::nullopt}, {"X", "close_position", {}, {}}});
    // The Accounts update names no current account.
    t.updates.send(update::Accounts{kAccounts, std::nullopt});
    t.turn();
    EXPECT_EQ(t.f.app.status(), "No current account — press a to choose one");
    // Rows, an order and an active symbol are put in the state directly, so every key has
    // something to act on.
    t.f.inside.state().positions = {position("AAPL", 5)};
    t.f.inside.order_map() = {{"O1", order("O1", "WORKING")}};
    t.f.inside.active_symbol() = "AAPL";
    const std::size_t calls = t.f.broker->calls.size();
    // The refusal must hold whichever table has focus.
    for (const bool orders_table : {true, false}) {
        t.f.inside.focus_orders() = orders_table;
        t.f.inside.orders_table().select(0);
        t.f.inside.positions_table().select(0);
        for (const char32_t key : {U'g', U'X', U'x'}) {
            t.f.inside.status().clear();
            t.f.ch(key);
            EXPECT_EQ(t.f.app.status(), "No current account — press a to choose one")
                << static_cast<char>(key);
        }
    }
    t.f.ch(U'b');
    t.f.type("5");
    // b can still open Order Entry, but sending from it is refused too.
    t.f.named(KeyKind::Enter);
    EXPECT_EQ(t.f.app.order_form().message, "No current account — press a to choose one");
    EXPECT_EQ(t.f.broker->calls.size(), calls + 1) << "only the quote subscription of b";
}

}  // namespace
}  // namespace ostrelin::testing
