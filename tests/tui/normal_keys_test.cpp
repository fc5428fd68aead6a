// Normal-mode keys against a recording broker: selection, focus, the letter
// actions and their status texts.

#include <gtest/gtest.h>

#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using term::KeyKind;

// One move case: how many rows the positions table holds, the selection before the key
// (std::nullopt is no selection), the direction, and the selection expected after it.
struct MoveCase {
    const char* name;
    std::size_t rows;
    std::optional<std::size_t> before;
    bool up;
    std::optional<std::size_t> after;
};

class MoveSelection : public ::testing::TestWithParam<MoveCase> {};

// Fills the positions table with c.rows identical rows, sets the starting selection through
// f.inside, presses Up or Down and reads the result through f.app. For DownOnLastWrapsToFirst: 3
// rows, row 2 selected, Down gives row 0.
TEST_P(MoveSelection, FollowsTheWrapRules) {
    const MoveCase& c = GetParam();
    AppFixture f;
    for (std::size_t i = 0; i < c.rows; ++i) f.inside.state().positions.push_back(position("S", 1));
    f.inside.positions_table().selected = c.before;
    f.named(c.up ? KeyKind::Up : KeyKind::Down);
    EXPECT_EQ(f.app.positions_table().selected, c.after);
}

// With no selection, Down picks row 1 when there are several rows but row 0 when there is only
// one, and Up picks the last row. An empty table leaves the selection empty. The lambda names each
// instance after its name field, so each name must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveSelection,
    ::testing::Values(MoveCase{"DownWithoutSelectionSelectsRow1", 3, std::nullopt, false, 1},
                      MoveCase{"DownOnOneRowStaysOnRow0", 1, std::nullopt, false, 0},
                      MoveCase{"DownOnLastWrapsToFirst", 3, 2, false, 0},
                      MoveCase{"UpWithoutSelectionSelectsLast", 3, std::nullopt, true, 2},
                      MoveCase{"UpOnRow0WrapsToLast", 3, 0, true, 2},
                      MoveCase{"UpMovesOneRow", 3, 2, true, 1},
                      MoveCase{"EmptyTableChangesNothing", 0, std::nullopt, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// With focus_orders set, j and k act on the orders table like Down and Up. With two orders and no
// selection, j selects row 1 and k returns to row 0, while the positions selection stays empty.
TEST(NormalKeys, VimKeysMoveTheFocusedTable) {
    AppFixture f;
    f.inside.order_map() = {{"1", order("1")}, {"2", order("2")}};
    f.inside.focus_orders() = true;
    f.ch(U'j');
    EXPECT_EQ(f.app.orders_table().selected, 1u);
    f.ch(U'k');
    EXPECT_EQ(f.app.orders_table().selected, 0u);
    EXPECT_FALSE(f.app.positions_table().selected);
}

// With one order, the first Tab focuses the orders table and selects its row 0. The second Tab
// gives focus back to positions, and the positions selection must stay empty; the test name ties
// this to the table having no rows.
TEST(NormalKeys, TabMovesFocusAndSelectsRow0OnlyWhenRowsExist) {
    AppFixture f;
    f.inside.order_map() = {{"1", order("1")}};
    f.named(KeyKind::Tab);
    EXPECT_TRUE(f.app.focus_orders());
    EXPECT_EQ(f.app.orders_table().selected, 0u);
    f.named(KeyKind::Tab);
    EXPECT_FALSE(f.app.focus_orders());
    EXPECT_FALSE(f.app.positions_table().selected);
}

// The value f.ch returns is expected true for q, also with Ctrl held, and false for Shift+Q. None
// of the three presses may reach the broker.
TEST(NormalKeys, QuitOnlyOnQWithAnyModifier) {
    AppFixture f;
    EXPECT_TRUE(f.ch(U'q'));
    EXPECT_TRUE(f.ch(U'q', term::kCtrl));
    EXPECT_FALSE(f.ch(U'Q', term::kShift));
    EXPECT_TRUE(f.broker->calls.empty());
}

// Pairs a key with the exact status text expected when it is pressed without a broker.
struct DisconnectedCase {
    char32_t key;
    const char* status;
};

// Each case starts a fresh AppFixture(false), so no status text or mode carries over from the
// previous key. b and s get the longer hint, while a, r, x and d get the short one. None of them
// may leave Normal mode.
TEST(NormalKeys, BrokerKeysWithoutBrokerSayNotConnected) {
    for (const auto& [key, status] :
         {DisconnectedCase{U'a', "Not connected"}, DisconnectedCase{U'r', "Not connected"},
          DisconnectedCase{U'x', "Not connected"}, DisconnectedCase{U'd', "Not connected"},
          DisconnectedCase{U'b', "Not connected — press c to connect"},
          DisconnectedCase{U's', "Not connected — press c to connect"}}) {
        AppFixture f(false);
        f.ch(key);
        // The key is cast to char only to label a failing case; every key here is ASCII.
        EXPECT_EQ(f.app.status(), status) << static_cast<char>(key);
        EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    }
}

// Both X and x are bound to close_position. X, with Shift or without it, goes to the hotkeys and
// closes the AAPL position. A lowercase x with orders focused still gives the built-in cancel
// message.
TEST(NormalKeys, UpperCaseLettersAndDigitsGoToHotkeysNotActions) {
    AppFixture f;
    f.inside.active_symbol() = "AAPL";
    f.inside.set_hotkeys({{"X", "close_position", {}, {}}, {"x", "close_position", {}, {}}});
    f.inside.state().positions = {position("AAPL", 5)};
    // Capitals arrive Shifted from the keyboard and unshifted with Caps Lock.
    for (const term::Modifiers modifiers : {term::kShift, term::kNoModifiers}) {
        // Clears the status before each press, so the second modifier cannot pass on the first
        // press's leftover text.
        f.inside.status().clear();
        f.ch(U'X', modifiers);
        EXPECT_EQ(f.app.status(), "Closing AAPL") << int(modifiers);
    }
    f.inside.focus_orders() = true;
    f.ch(U'x');
    // x stays the built-in cancel, whatever is bound to it.
    EXPECT_EQ(f.app.status(), "No order selected — use ↑↓ to select");
}

// Esc switches to Configuration and rebuilds the form from the current config, so the stale value
// typed earlier is gone.
TEST(NormalKeys, EscOpensConfigurationWithAFreshForm) {
    AppFixture f;
    f.inside.config().broker.base_url = "https://example.test";
    f.inside.config_form().base_url = "stale";
    f.named(KeyKind::Esc);
    EXPECT_EQ(f.app.mode(), tui::Mode::Configuration);
    EXPECT_EQ(f.app.config_form().base_url, "https://example.test");
}

// With no accounts, a only sets a status. With accounts and no current account, the index 2 is
// kept and the switcher opens. With current account A2 it moves to 1, and with an account not in
// the list it falls back to 0.
TEST(NormalKeys, OpenSwitchAccountPositionsOnTheCurrentAccount) {
    AppFixture f;
    f.inside.state().accounts.clear();
    f.inside.state().current_account.reset();
    f.ch(U'a');
    EXPECT_EQ(f.app.status(), "No accounts available");
    f.inside.state().accounts = {account("A1", true), account("A2", true), account("A3", true)};
    f.inside.account_index() = 2;
    f.ch(U'a');  // no current account: index kept
    EXPECT_EQ(f.app.account_index(), 2u);
    EXPECT_EQ(f.app.mode(), tui::Mode::SwitchAccount);
    // The mode is put back to Normal between presses so each a is handled by the Normal-mode keys,
    // not by the open switcher.
    f.inside.mode() = tui::Mode::Normal;
    f.inside.state().current_account = account("A2", true);
    f.ch(U'a');
    EXPECT_EQ(f.app.account_index(), 1u);
    f.inside.mode() = tui::Mode::Normal;
    f.inside.state().current_account = account("ZZ", true);
    f.ch(U'a');
    EXPECT_EQ(f.app.account_index(), 0u);
}

// Focuses the orders table before each test, so x means cancel rather than close.
class CancelKey : public ::testing::Test {
protected:
    AppFixture f;
    void SetUp() override { f.inside.focus_orders() = true; }
};

// O2 is the newer order and is keyed by its chain id CH2, so it sorts to row 0. Without a
// selection x only sets a status. After select(0), the cancel goes to account ACC with the chain
// id CH2.
TEST_F(CancelKey, ActsOnlyOnTheSelectedRowAndPrefersChainId) {
    Order newer = order("O2", "WORKING", "2026-01-02T10:00:00Z");
    newer.orderChainId = "CH2";
    f.inside.order_map() = {{"O1", order("O1", "WORKING", "2026-01-01T10:00:00Z")}, {"CH2", newer}};
    f.inside.state().current_account = account("ACC", true);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No order selected — use ↑↓ to select");
    EXPECT_TRUE(f.broker->calls.empty());
    f.inside.orders_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"cancel_order(ACC,CH2)"}));
    EXPECT_EQ(f.app.status(), "Cancelling CH2");
}

// Each of the six exact statuses blocks the cancel with "Order already <status>". The lowercase
// "filled" does not match, so it is sent. A1 is the fixture's account, since this test sets none.
TEST_F(CancelKey, FinishedStatusesAreExactAndCaseSensitive) {
    f.inside.orders_table().select(0);
    for (const char* finished :
         {"FILLED", "COMPLETED", "CANCELLED", "CANCELED", "REJECTED", "EXPIRED"}) {
        f.inside.order_map() = {{"O1", order("O1", finished)}};
        f.ch(U'x');
        EXPECT_EQ(f.app.status(), std::string("Order already ") + finished);
    }
    EXPECT_TRUE(f.broker->calls.empty());
    f.inside.order_map() = {{"O1", order("O1", "filled")}};
    f.ch(U'x');
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"cancel_order(A1,O1)"}));
}

// The row 0 selection stays across the later order_map swaps. An order with an empty chain id and
// no order id gives "No order ID". An HTTP failure is shown with the "Cancel error:" prefix, while
// an order error is shown as its message alone.
TEST_F(CancelKey, ReportsMissingRowMissingIdAndBrokerError) {
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No order selected — use ↑↓ to select");
    Order no_id;
    no_id.orderChainId = "";
    f.inside.order_map() = {{"k", no_id}};
    f.inside.orders_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No order ID");
    f.inside.order_map() = {{"O1", order("O1")}};
    f.broker->cancel_reply = fail(Error::http("HTTP 500"));
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Cancel error: HTTP error: HTTP 500");
    // The broker's own words about the order say it all.
    f.broker->cancel_reply = fail(Error::order("Order 7 was placed elsewhere — cancel it there"));
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "Order 7 was placed elsewhere — cancel it there");
}

// A position whose key holds only "PC-7" uses it both as the id and as the symbol. The second
// position keeps the row 0 selection; its uid U1 is used as the id and its own symbol MSFT as the
// symbol. The failed close is then reported with the "Close error:" prefix.
TEST(CloseKey, UsesPositionKeyForSymbolAndCodeWhenAbsent) {
    AppFixture f;
    Position keyed;
    keyed.positionKey = PositionKey{std::nullopt, "PC-7"};
    f.inside.state().positions = {keyed};
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No position selected — use ↑↓ to select");
    EXPECT_TRUE(f.broker->calls.empty());
    f.inside.positions_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"close_position(A1,PC-7,PC-7)"}));
    EXPECT_EQ(f.app.status(), "Closing PC-7");

    Position with_uid = position("MSFT", 3);
    with_uid.uid = "U1";
    with_uid.positionKey = PositionKey{std::nullopt, "PC-8"};
    f.inside.state().positions = {with_uid};
    f.broker->close_reply = fail(Error::http("no"));
    f.ch(U'x');
    EXPECT_EQ(f.broker->calls.back(), "close_position(A1,U1,MSFT)");
    EXPECT_EQ(f.app.status(), "Close error: HTTP error: no");
}

// A selection of 3 with only one row counts as no selection. An empty Position that is selected
// has no symbol, so no close is sent.
TEST(CloseKey, ReportsMissingRowAndSymbol) {
    AppFixture f;
    f.inside.positions_table().selected = 3;
    f.inside.state().positions = {position("A", 1)};
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No position selected — use ↑↓ to select");
    f.inside.state().positions = {Position{}};
    f.inside.positions_table().select(0);
    f.ch(U'x');
    EXPECT_EQ(f.app.status(), "No symbol for position");
    EXPECT_TRUE(f.broker->calls.empty());
}

// r still refreshes with Alt held. Positions, orders and the history request run in this order,
// and the history window must not end before it starts.
TEST(RefreshKey, AppliesBothListsSyncsAndAsksForHistory) {
    AppFixture f;
    f.broker->positions_reply = std::vector<Position>{position("AAPL", 2)};
    f.broker->orders_reply = std::vector<Order>{order("O9")};
    f.ch(U'r', term::kAlt);
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"refresh_positions", "refresh_orders",
                                                         "request_order_history"}));
    EXPECT_EQ(f.app.state().positions.size(), 1u);
    EXPECT_TRUE(f.app.order_map().contains("O9"));
    EXPECT_LE(f.broker->history_window.first, f.broker->history_window.second);
    EXPECT_EQ(f.app.status(), "Refreshed");
}

// The day's orders come back only through the history request: when it
// fails, the refresh did not do what it says.
TEST(RefreshKey, AFailedHistoryRequestIsARefreshError) {
    // The positions fetched before the failing history request stay applied even though the status
    // reports an error.
    AppFixture f;
    f.broker->positions_reply = std::vector<Position>{position("AAPL", 2)};
    f.broker->history_reply = fail(Error::http("down"));
    f.ch(U'r');
    EXPECT_EQ(f.app.state().positions.size(), 1u);
    EXPECT_EQ(f.app.status(), "Refresh error: HTTP error: down");
}

// When the orders fetch fails, no history request follows. The positions already fetched stay.
TEST(RefreshKey, OrdersFailureKeepsNewPositionsAndSendsNoHistory) {
    AppFixture f;
    f.broker->positions_reply = std::vector<Position>{position("AAPL", 2)};
    f.broker->orders_reply = fail(Error::http("boom"));
    f.inside.order_map() = {{"old", order("old")}};
    f.ch(U'r');
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"refresh_positions", "refresh_orders"}));
    EXPECT_EQ(f.app.state().positions.size(), 1u);
    EXPECT_EQ(f.app.status(), "Refresh error: HTTP error: boom");
}

// Per the test name, the fixture's replies here are empty lists. An empty positions list clears
// the table, but the order map keeps its one old order.
TEST(RefreshKey, EmptyListsEmptyPositionsButKeepTheOrderMap) {
    AppFixture f;
    f.inside.state().positions = {position("AAPL", 2)};
    f.inside.order_map() = {{"old", order("old")}};
    f.ch(U'r');
    EXPECT_TRUE(f.app.state().positions.empty());
    EXPECT_EQ(f.app.order_map().size(), 1u);
    EXPECT_EQ(f.app.status(), "Refreshed");
}

// Four positions replies. An empty optional means the list could not be fetched and keeps AAPL
// with "Refreshed". An error keeps AAPL and reports it. An empty vector clears the table, and a
// fetched list replaces it.
TEST(RefreshKey, OnlyAFetchedListReplacesThePositions) {
    using Reply = Result<std::optional<std::vector<Position>>>;
    struct Case {
        const char* name;
        Reply reply;
        std::vector<std::string> symbols_after;
        const char* status;
    };
    const Case cases[] = {
        {"cannot refresh", std::optional<std::vector<Position>>{}, {"AAPL"}, "Refreshed"},
        {"fetch failed",
         fail(Error::config("IBKR client disconnected")),
         {"AAPL"},
         "Refresh error: config error: IBKR client disconnected"},
        {"flat account", std::vector<Position>{}, {}, "Refreshed"},
        {"fetched", std::vector<Position>{position("MSFT", 1)}, {"MSFT"}, "Refreshed"},
    };
    for (const Case& c : cases) {
        AppFixture f;
        f.inside.state().positions = {position("AAPL", 2)};
        f.broker->positions_reply = c.reply;
        f.ch(U'r');
        std::vector<std::string> symbols;
        // value_or("?") lets a position without a symbol still appear in the compared list.
        for (const Position& p : f.app.state().positions) symbols.push_back(p.symbol.value_or("?"));
        EXPECT_EQ(symbols, c.symbols_after) << c.name;
        EXPECT_EQ(f.app.status(), c.status) << c.name;
    }
}

}  // namespace
}  // namespace ostrelin::testing
