/*
 * Runs State::apply against each kind of update and checks both the fields it leaves behind and
 * the exact "[state]" debug lines it writes. The fixture points state.log at a local RecordingSink
 * for every apply call and then restores the stderr sink, so each test compares whole log text.
 * The cases cover these rules: lists for an account that is not current wait in buffers until it
 * becomes current; metrics are cached per account; a rejection swaps in new shared orders instead
 * of editing the held ones; and order arrivals pile up until a caller clears them. A death test
 * checks that nothing is logged when OSTRELIN_DEBUG is unset.
 */
#include "state.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin {
namespace {

// The "[state]" lines are on for this whole executable (an empty value counts);
// the flag is read lazily, so setting it before main is enough.
const bool debug_on = setenv("OSTRELIN_DEBUG", "", 1) == 0;

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pointee;

// Only the id is set, so two accounts compare and display by id alone.
Account account(std::string id) {
    Account a;
    a.id = std::move(id);
    return a;
}

// With an instrument id the key gets no code, which leaves the symbol to be filled from a matching
// instrument; without an id the position has no key at all.
Position position(std::optional<std::string> instrument_id,
                  std::optional<std::string> symbol = {}) {
    Position p;
    if (instrument_id) p.positionKey = PositionKey{instrument_id, std::nullopt};
    p.symbol = std::move(symbol);
    return p;
}

// The optional orderCode lets one order be matched by code, as order("O2", "C1") is in the
// rejection test.
Order order(std::string id, std::optional<std::string> code = {}) {
    Order o;
    o.orderId = std::move(id);
    o.orderCode = std::move(code);
    return o;
}

// State holds pointers to const orders, so the shown list and the arrivals can point at one copy,
// and any change must arrive as a new shared order.
SharedOrder shared(Order o) { return std::make_shared<const Order>(std::move(o)); }

// The ids of the arrivals, which are taken (as the front end takes them).
std::vector<std::string> take_ids(State& state) {
    std::vector<std::string> ids;
    // "-" keeps an order without an id visible in the result instead of skipping it.
    for (const SharedOrder& o : state.order_arrivals) ids.push_back(o->orderId.value_or("-"));
    // Clearing here means each later call sees only what arrived since the last take.
    state.order_arrivals.clear();
    return ids;
}

// Two instruments with one symbol and different ids are what exercise the replace-by-symbol rule.
Instrument instrument(std::optional<std::string> id, std::optional<std::string> symbol) {
    Instrument i;
    i.id = std::move(id);
    i.symbol = std::move(symbol);
    return i;
}

// Equity is the only value set, so the "Metrics values" lines show bp, openPl and dayRpl as None.
AccountMetrics metrics(double equity) {
    AccountMetrics m;
    m.equity = equity;
    return m;
}

// A current of std::nullopt yields an update after which no account is current.
update::Accounts accounts(std::vector<std::string> ids, std::optional<std::string> current) {
    update::Accounts u;
    for (auto& id : ids) u.available.push_back(account(id));
    if (current) u.current = account(*current);
    return u;
}

class StateTest : public testing::Test {
protected:
    // Every expected log text depends on the setenv done before main having succeeded.
    void SetUp() override { ASSERT_TRUE(debug_on); }

    // Applies the updates and returns the "[state]" text they wrote.
    template <class... U>
    std::string apply(U&&... updates) {
        // The sink is local, so state.log must be pointed back at the stderr sink before
        // returning, or State would keep a dangling pointer; the fold applies the updates left to
        // right.
        RecordingSink log;
        state.log = &log;
        (state.apply(std::forward<U>(updates)), ...);
        state.log = &stderr_sink();
        return log.text();
    }

    // The default list includes B2 so that later switches to B2 find it among the known accounts.
    void make_current(const std::string& id, std::vector<std::string> all = {"A1", "B2"}) {
        apply(accounts(std::move(all), id));
    }

    // Each test starts from a fresh, default State.
    State state;
};

TEST_F(StateTest, PositionsAndOrdersBufferedUntilTheirAccountBecomesCurrent) {
    // With no account current, lists naming an account wait in per-account buffers and the shown
    // lists stay empty; the instruments in the same batch leave the buffered positions unchanged.
    const std::string buffered = apply(
        update::Positions{"B2", {position("I1"), position("I2", "KEEP"), position("I9")}},
        update::Positions{"A1", {position("I1")}}, update::Orders{"B2", {order("O1"), order("O2")}},
        update::Instrument{{instrument("I1", "AAPL"), instrument("I2", "MSFT")}});
    EXPECT_THAT(state.positions, IsEmpty());
    EXPECT_THAT(state.orders, IsEmpty());
    ASSERT_EQ(state.buffered_positions.at("B2").size(), 3u);
    EXPECT_EQ(state.buffered_positions.at("B2")[0].symbol, std::nullopt) << "buffered unchanged";

    // Making B2 current releases its 3 positions and then its 2 orders; symbols are filled from
    // the instruments known at that moment: I1 becomes AAPL, I2 keeps its own KEEP instead of
    // MSFT, and I9 matches nothing.
    const std::string released = apply(accounts({"A1", "B2"}, "B2"));
    EXPECT_EQ(released,
              "[state] ACCOUNTS: old_current=None new_current=Some(\"B2\") available=2\n"
              "[state] Account changed — metrics_cached=false\n"
              "[state] Applying 3 buffered positions for account B2\n"
              "[state] Applying 2 buffered orders for account B2\n");
    ASSERT_EQ(state.positions.size(), 3u);
    EXPECT_EQ(state.positions[0].symbol, "AAPL") << "filled from instruments known at release";
    EXPECT_EQ(state.positions[1].symbol, "KEEP");
    EXPECT_EQ(state.positions[2].symbol, std::nullopt);
    EXPECT_THAT(state.orders, ElementsAre(Pointee(order("O1")), Pointee(order("O2"))));
    EXPECT_FALSE(state.buffered_positions.contains("B2"));
    EXPECT_TRUE(state.buffered_positions.contains("A1")) << "other accounts stay buffered";

    // Naming the same current account again logs only the ACCOUNTS line and neither releases nor
    // duplicates positions.
    const std::string again = apply(accounts({"A1", "B2"}, "B2"));
    EXPECT_EQ(again,
              "[state] ACCOUNTS: old_current=Some(\"B2\") new_current=Some(\"B2\") available=2\n");
    EXPECT_EQ(state.positions.size(), 3u);
    // The instrument line comes from the first batch, which also held the buffered lists.
    EXPECT_NE(buffered.find("[state] INSTRUMENT sym=Some(\"AAPL\") additionalFields=None\n"),
              std::string::npos);
}

TEST_F(StateTest, ListsWithoutAccountOrForOtherAccounts) {
    // With no account current, lists carrying an empty account id are shown at once rather than
    // buffered.
    apply(update::Orders{"", {order("O1")}}, update::Positions{"", {position("I1")}});
    EXPECT_THAT(state.orders, ElementsAre(Pointee(order("O1")))) << "no account current: shown";
    EXPECT_EQ(state.positions.size(), 1u);
    EXPECT_TRUE(state.buffered_orders.empty());

    make_current("A1");
    apply(update::Orders{"A1", {order("O2")}});
    // With A1 current, lists for "", for B2 and for "a1" are all dropped: the shown lists keep O2,
    // nothing is buffered, and account ids compare case-sensitively.
    apply(update::Orders{"", {order("O3")}}, update::Orders{"B2", {order("O4")}},
          update::Positions{"a1", {position("I1")}});
    EXPECT_THAT(state.orders, ElementsAre(Pointee(order("O2"))));
    EXPECT_THAT(state.positions, IsEmpty());
    EXPECT_TRUE(state.buffered_orders.empty()) << "nothing is buffered once an account is current";

    // The fill-in happens when positions arrive, so an instrument arriving later in the same batch
    // has no effect until the next Positions update for A1.
    apply(update::Positions{"A1", {position("I7")}}, update::Instrument{{instrument("I7", "IBM")}});
    EXPECT_EQ(state.positions[0].symbol, std::nullopt)
        << "fill-in uses instruments known on arrival";
    apply(update::Positions{"A1", {position("I7")}});
    EXPECT_EQ(state.positions[0].symbol, "IBM");
}

TEST_F(StateTest, MetricsAreCachedPerAccount) {
    // With no account current, metrics for "" are shown but not cached, because there is no
    // account to cache them under.
    const std::string no_account = apply(update::AccountMetrics{metrics(5.0), ""});
    EXPECT_EQ(no_account,
              "[state] ACCOUNT_METRICS accountId=\"\" current=None matches=true\n"
              "[state] Metrics values: equity=Some(5.0) bp=None openPl=None dayRpl=None\n");
    EXPECT_EQ(state.metrics, metrics(5.0));
    EXPECT_TRUE(state.metrics_by_account.empty());

    // Becoming current shows that account's cached metrics, and A1 has none.
    make_current("A1");
    EXPECT_EQ(state.metrics, std::nullopt) << "A1 has nothing cached";
    // Only A1's metrics are shown and get a values line; B2's go only to the cache, and the later
    // "" metrics are neither shown nor cached, which leaves two cache entries.
    const std::string lines =
        apply(update::AccountMetrics{metrics(1.0), "A1"},
              update::AccountMetrics{metrics(2.0), "B2"}, update::AccountMetrics{metrics(9.0), ""});
    EXPECT_EQ(lines,
              "[state] ACCOUNT_METRICS accountId=\"A1\" current=Some(\"A1\") matches=true\n"
              "[state] Metrics values: equity=Some(1.0) bp=None openPl=None dayRpl=None\n"
              "[state] ACCOUNT_METRICS accountId=\"B2\" current=Some(\"A1\") matches=false\n"
              "[state] ACCOUNT_METRICS accountId=\"\" current=Some(\"A1\") matches=false\n");
    EXPECT_EQ(state.metrics, metrics(1.0));
    EXPECT_EQ(state.metrics_by_account.size(), 2u);
    EXPECT_EQ(state.metrics_by_account.at("B2"), metrics(2.0));

    // Making B2 current shows its cached equity of 2.0.
    const std::string changed = apply(accounts({"A1", "B2"}, "B2"));
    EXPECT_NE(changed.find("[state] Account changed — metrics_cached=true\n"), std::string::npos);
    EXPECT_EQ(state.metrics, metrics(2.0));
}

// The same current account sent again keeps orders, positions and metrics, yet takes the new
// account record and the new available list.
TEST_F(StateTest, AccountsNamingTheSameAccountKeepsWhatIsShown) {
    make_current("A1");
    apply(update::Orders{"A1", {order("O1")}}, update::Positions{"A1", {position("I1")}},
          update::AccountMetrics{metrics(3.0), "A1"});
    update::Accounts same = accounts({"A1", "C3"}, "A1");
    same.current->currency = "USD";
    apply(std::move(same));
    EXPECT_EQ(state.orders.size(), 1u);
    EXPECT_EQ(state.positions.size(), 1u);
    EXPECT_EQ(state.metrics, metrics(3.0));
    EXPECT_EQ(state.current_account->currency, "USD");
    EXPECT_EQ(state.accounts.back().id, "C3");

    // An Accounts update with no current account clears the current account, the shown orders and
    // the metrics.
    apply(accounts({"A1"}, std::nullopt));
    EXPECT_EQ(state.current_account, std::nullopt);
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_EQ(state.metrics, std::nullopt);
}

TEST_F(StateTest, AccountSwitched) {
    make_current("A1");
    apply(update::Orders{"A1", {order("O1")}}, update::AccountMetrics{metrics(3.0), "A1"});

    // Unknown id: nothing changes.
    EXPECT_EQ(apply(update::AccountSwitched{"Z9"}),
              "[state] ACCOUNT_SWITCHED: old=Some(\"A1\") new=Z9\n"
              "[state] ACCOUNT_SWITCHED: account Z9 not found in accounts list\n");
    // The rejected switch leaves the current account, its orders and its shown metrics as they
    // were.
    EXPECT_EQ(state.current_account_id(), "A1");
    EXPECT_EQ(state.orders.size(), 1u);
    EXPECT_EQ(state.metrics, metrics(3.0));

    // Same account: the list stays, metrics come from the cache.
    state.metrics_by_account.erase("A1");
    // A1's cache entry was erased just before this switch, so the shown 3.0 turns into no metrics:
    // a switch reloads metrics from the cache even for the same account.
    EXPECT_EQ(apply(update::AccountSwitched{"A1"}),
              "[state] ACCOUNT_SWITCHED: old=Some(\"A1\") new=A1\n"
              "[state] Switched to account A1, same=true, metrics_cached=false\n");
    EXPECT_EQ(state.orders.size(), 1u);
    EXPECT_EQ(state.metrics, std::nullopt);

    // Another known account: lists emptied, buffers not consulted.
    state.buffered_orders["B2"] = {shared(order("OB"))};
    // B2's metrics arrive while A1 is current, so they only reach the cache, which the switch then
    // shows as 7.0.
    apply(update::AccountMetrics{metrics(7.0), "B2"});
    EXPECT_EQ(apply(update::AccountSwitched{"B2"}),
              "[state] ACCOUNT_SWITCHED: old=Some(\"A1\") new=B2\n"
              "[state] Switched to account B2, same=false, metrics_cached=true\n");
    EXPECT_EQ(state.current_account_id(), "B2");
    EXPECT_THAT(state.orders, IsEmpty());
    EXPECT_EQ(state.metrics, metrics(7.0));
    // The buffered B2 order is neither shown nor removed by the switch.
    EXPECT_EQ(state.buffered_orders.size(), 1u);
}

TEST_F(StateTest, PriceUpdatesMergeAndNeverClear) {
    // The first quote is stored whole under its symbol.
    Quote bid_only;
    bid_only.symbol = "AAPL";
    bid_only.bid = 189.5;
    EXPECT_EQ(apply(update::PriceUpdate{bid_only}),
              "[state] PRICE_UPDATE symbol=AAPL bid=Some(189.5) ask=None last=None\n");
    EXPECT_EQ(state.quotes.at("AAPL"), bid_only);

    Quote later;
    later.symbol = "AAPL";
    later.last = 190.0;
    later.volume = 1200;
    // The later quote carries only last and volume; its absent bid leaves the stored bid of 189.5
    // in place, and the same symbol keeps a single entry.
    apply(update::PriceUpdate{later});
    Quote merged = bid_only;
    merged.last = 190.0;
    merged.volume = 1200;
    EXPECT_EQ(state.quotes.at("AAPL"), merged);
    EXPECT_EQ(state.quotes.size(), 1u);
}

TEST_F(StateTest, InstrumentsReplacedBySymbolAbsentIncluded) {
    Instrument with_fields = instrument("I1", "AAPL");
    with_fields.additionalFields = std::map<std::string, std::string>{{"exchange", "XNAS"}};
    // Traced: N2 replaces N1, because an absent symbol is a key like any other; I4 takes I1's slot
    // in place because both are AAPL; I3 is appended. The result is [N2, I4, I3], and every
    // instrument logs its symbol and additional fields.
    const std::string lines = apply(update::Instrument{
        {instrument("N1", std::nullopt), with_fields, instrument("N2", std::nullopt),
         instrument("I3", "MSFT"), instrument("I4", "AAPL")}});
    EXPECT_NE(
        lines.find("[state] INSTRUMENT sym=Some(\"AAPL\") additionalFields=Some({\"exchange\": "
                   "\"XNAS\"})\n"),
        std::string::npos);
    EXPECT_NE(lines.find("[state] INSTRUMENT sym=None additionalFields=None\n"), std::string::npos);
    ASSERT_EQ(state.instruments.size(), 3u);
    EXPECT_EQ(state.instruments[0], instrument("N2", std::nullopt));
    EXPECT_EQ(state.instruments[1], instrument("I4", "AAPL")) << "replaced in place";
    EXPECT_EQ(state.instruments[2], instrument("I3", "MSFT"));
}

TEST_F(StateTest, OrderRejectionSetsTheReasonOfMatchingVisibleOrders) {
    Order rejected = order("O3");
    rejected.instrument = "TSLA";
    rejected.status = "REJECTED";
    Order working = order("O4");
    working.instrument = "TSLA";
    working.status = "WORKING";
    // C1 matches by order id, O2 by its code C1, O3 is a REJECTED TSLA order and O4 a WORKING one.
    const std::vector<Order> visible{order("C1"), order("O2", "C1"), rejected, working};
    const auto show = [&] {
        state.orders.clear();
        for (const Order& o : visible) state.orders.push_back(shared(o));
    };

    const struct {
        RejectedOrder rejection;
        std::vector<bool> reasons;
    } cases[] = {
        {{"", "", "no"}, {false, false, false, false}},
        {{"C1", "", "by code"}, {true, true, false, false}},
        {{"", "TSLA", "by symbol"}, {false, false, true, false}},
        {{"X", "TSLA", "either"}, {false, false, true, false}},
        {{"O4", "", "by id"}, {false, false, false, true}},
        {{"c1", "tsla", "case"}, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        // A fresh State for each case keeps reasons and arrivals from earlier cases out of the
        // checks.
        state = State{};
        show();
        // What the order map holds: the same orders, which must not change under it.
        const std::vector<SharedOrder> held = state.orders;
        // A buffered order with the matching id C1 checks that buffers are left untouched.
        state.buffered_orders["B2"] = {shared(order("C1"))};
        apply(update::OrderRejection{c.rejection});
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            EXPECT_EQ(state.orders[i]->rejectReason.has_value(), c.reasons[i])
                << c.rejection.reason << " order " << i;
            if (c.reasons[i]) {
                EXPECT_EQ(state.orders[i]->rejectReason, c.rejection.reason);
                changed.push_back(*visible[i].orderId);
            }
            // A rejection sets only the reason; the status stays as it was sent.
            EXPECT_EQ(state.orders[i]->status, visible[i].status);
            EXPECT_EQ(*held[i], visible[i]) << "changed in place, under the order map";
        }
        // Changed orders come out in their shown order, each one once.
        EXPECT_EQ(take_ids(state), changed) << "each changed order arrives once";
        EXPECT_EQ(state.buffered_orders.at("B2")[0]->rejectReason, std::nullopt);
    }

    // After the cases: a reason that is already present is overwritten by the new one.
    show();
    Order old_reason = visible[1];
    old_reason.rejectReason = "old";
    state.orders[1] = shared(old_reason);
    EXPECT_EQ(apply(update::OrderRejection{{"C1", "", "new"}}),
              "[state] ORDER_REJECTION: code=C1 symbol= reason=new\n");
    EXPECT_EQ(state.orders[1]->rejectReason, "new");
    // The reason is kept as sent; only its line is defused.
    EXPECT_EQ(apply(update::OrderRejection{{"C1", "\x1b[2J", "\x1b]2;x\x07"}}),
              "[state] ORDER_REJECTION: code=C1 symbol=\\u001b[2J reason=\\u001b]2;x\\u0007\n");
    EXPECT_EQ(state.orders[1]->rejectReason, "\x1b]2;x\x07");
}

TEST_F(StateTest, OrderArrivalsKeepEveryShownListUntilTaken) {
    // With no account current, the B2 and A1 lists are buffered and only the "" list is shown and
    // handed on.
    apply(update::Orders{"B2", {order("B1")}}, update::Orders{"B2", {order("B2")}},
          update::Orders{"A1", {order("A1")}}, update::Orders{"", {order("N1")}});
    EXPECT_EQ(take_ids(state), (std::vector<std::string>{"N1"})) << "buffered lists wait";
    // B2 becoming current shows only its latest buffered list, yet both buffered lists are handed
    // on; the shown order and the last arrival are the same pointer.
    make_current("B2");
    EXPECT_THAT(state.orders, ElementsAre(Pointee(order("B2"))))
        << "the buffer keeps only the latest list";
    EXPECT_EQ(state.orders[0], state.order_arrivals.back()) << "one copy of the order";
    EXPECT_EQ(take_ids(state), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(state.buffered_order_arrivals.count("A1"), 1u)
        << "another account's lists stay buffered";

    // With B2 current, both B2 lists arrive while the A1 and "" lists are dropped; the rejection
    // of O3 adds a new copy carrying the reason, so O3 arrives twice.
    apply(update::Orders{"B2", {order("O1"), order("O2")}}, update::Orders{"B2", {order("O3")}},
          update::Orders{"A1", {order("X")}}, update::Orders{"", {order("Y")}});
    EXPECT_THAT(state.orders, ElementsAre(Pointee(order("O3"))));
    EXPECT_EQ(state.orders[0], state.order_arrivals.back()) << "one copy of the order";
    apply(update::OrderRejection{{"O3", "", "too big"}});
    EXPECT_EQ(state.order_arrivals.back()->rejectReason, "too big");
    EXPECT_EQ(take_ids(state), (std::vector<std::string>{"O1", "O2", "O3", "O3"}));
}

// A replay that switches accounts half-way: the lists shown before the
// switch were the old account's, so none of them is handed on after it.
TEST_F(StateTest, OrderArrivalsNotTakenGoWhenAnotherAccountBecomesCurrent) {
    make_current("A1");
    // A1-1 is never taken, so the switch to B2 drops it and only B2-1 is left.
    apply(update::Orders{"A1", {order("A1-1")}}, update::AccountSwitched{"B2"},
          update::Orders{"B2", {order("B2-1")}});
    EXPECT_EQ(take_ids(state), (std::vector<std::string>{"B2-1"}));
    apply(update::Orders{"B2", {order("B2-2")}}, update::AccountSwitched{"B2"});
    EXPECT_EQ(take_ids(state), (std::vector<std::string>{"B2-2"}))
        << "a switch to the current account changes nothing";
    apply(update::Orders{"B2", {order("B2-3")}});
    // B2-3 is never taken, so making A1 current drops it.
    make_current("A1");
    EXPECT_TRUE(state.order_arrivals.empty());
}

TEST_F(StateTest, ShortLocatesRoutesAndSettings) {
    ShortLocateRequest first;
    first.id = "R1";
    first.symbol = "GME";
    ShortLocateRequest second;
    second.id = "R2";
    ShortLocateRequest quoted = first;
    quoted.status = ShortLocateStatus::Quoted;
    // Depth, Tick, TimeAndSale and Link write no lines here; a request with a known id replaces
    // the old one in place, so the quoted R1 stays ahead of R2, and new requests log as Pending.
    const std::string lines =
        apply(update::ShortLocateDestinations{{"LOC1", "LOC2"}}, update::ShortLocateUpdate{first},
              update::ShortLocateUpdate{second}, update::ShortLocateUpdate{quoted},
              update::DefaultRoutes{{{"A1", {{"STOCK", "SMART"}}}}},
              update::UserSettings{{{"k1", "v"}, {"k2", ""}}}, update::Depth{}, update::Tick{},
              update::TimeAndSale{}, update::Link{true, "lost"});
    EXPECT_EQ(lines,
              "[state] SHORT_LOCATE_DESTINATIONS: [\"LOC1\", \"LOC2\"]\n"
              "[state] SHORT_LOCATE_UPDATE: id=R1 symbol=GME status=" +
                  std::string(to_string(ShortLocateStatus::Pending)) +
                  "\n"
                  "[state] SHORT_LOCATE_UPDATE: id=R2 symbol= status=" +
                  std::string(to_string(ShortLocateStatus::Pending)) +
                  "\n"
                  "[state] SHORT_LOCATE_UPDATE: id=R1 symbol=GME status=" +
                  std::string(to_string(ShortLocateStatus::Quoted)) +
                  "\n"
                  "[state] DEFAULT_ROUTES: {\"A1\": {\"STOCK\": \"SMART\"}}\n"
                  "[state] USER_SETTINGS: 2 keys\n");
    EXPECT_THAT(state.short_locate_destinations, ElementsAre("LOC1", "LOC2"));
    EXPECT_THAT(state.short_locate_requests, ElementsAre(quoted, second));
    EXPECT_EQ(state.default_routes.at("A1").at("STOCK"), "SMART");
    EXPECT_EQ(state.user_settings.size(), 2u);

    apply(update::UserSettings{{{"k3", "v"}}});
    // The settings map is replaced as a whole by each update.
    EXPECT_FALSE(state.user_settings.contains("k1")) << "replaced, not merged";
}

TEST_F(StateTest, CurrentAccountQueries) {
    // With no account current, every id counts as current, "" included, yet the route check still
    // fails.
    EXPECT_TRUE(state.is_current_account(""));
    EXPECT_TRUE(state.is_current_account("anything"));
    EXPECT_EQ(state.current_account_id(), std::nullopt);
    state.user_settings["DEFAULT_ORDER_ROUTE_A1 STOCK"] = "";
    EXPECT_FALSE(state.has_default_stock_route()) << "no current account";

    make_current("A1");
    EXPECT_FALSE(state.is_current_account(""));
    EXPECT_TRUE(state.is_current_account("A1"));
    // Once an account is current, only an exact, case-sensitive match counts.
    EXPECT_FALSE(state.is_current_account("a1"));
    EXPECT_EQ(state.current_account_id(), "A1");

    const struct {
        const char* key;
        bool found;
    } cases[] = {
        {"DEFAULT_ORDER_ROUTE_A1 STOCK", true},
        {"DEFAULT_ORDER_ROUTE_A1 OPTION", false},
        {"DEFAULT_ORDER_ROUTE_B2 STOCK", false},
        {"DEFAULT_ORDER_ROUTE_A1_STOCK", false},
    };
    for (const auto& c : cases) {
        // The check needs the key "DEFAULT_ORDER_ROUTE_" + current id + " STOCK"; the value is
        // ignored, so "" passes, while another account, another type or an underscore separator
        // fails.
        state.user_settings = {{c.key, ""}};
        EXPECT_EQ(state.has_default_stock_route(), c.found) << c.key;
    }
}

TEST(StateDebugOff, WritesNoLinesWithoutTheVariable) {
    // In threadsafe style the child re-runs the executable, so unsetenv happens before the lazily
    // read flag is first read there, and the parent's flag stays set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 needs both an empty log and metrics that were applied, so the silence cannot
    // come from updates being skipped.
    EXPECT_EXIT(
        {
            unsetenv("OSTRELIN_DEBUG");
            RecordingSink log;
            State state;
            state.log = &log;
            state.apply(accounts({"A1"}, "A1"));
            state.apply(update::AccountSwitched{"Z9"});
            state.apply(update::AccountMetrics{metrics(1.0), "A1"});
            state.apply(update::Instrument{{instrument("I1", "AAPL")}});
            Quote quote;
            quote.symbol = "AAPL";
            quote.bid = 1.0;
            state.apply(update::PriceUpdate{quote});
            state.apply(update::UserSettings{{{"k", "v"}}});
            std::exit(log.lines().empty() && state.metrics == metrics(1.0) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrelin
