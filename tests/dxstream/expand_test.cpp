/*
 * Checks expand_dx_event, which splits one decoded DxWsEvent into zero or more BrokerUpdate
 * values. The updates are compared mostly by variant index and then by payload. The conversion of
 * a wire account by into_account is pinned on its own. The last test feeds raw frame text through
 * parse_ws_frame and apply_dx_event into a State, which covers the path from text to stored quotes
 * and account.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

// Variant indices of the updates, in order.
std::vector<std::size_t> update_kinds(DxWsEvent event) {
    std::vector<std::size_t> kinds;
    for (const BrokerUpdate& update : expand_dx_event(std::move(event))) {
        kinds.push_back(update.index());
    }
    return kinds;
}

template <class T>
std::size_t kind() {
    // Gives the index of T among BrokerUpdate's alternatives by holding a default T, so T must be
    // default-constructible.
    return BrokerUpdate{T{}}.index();
}

// Builds a one-bid ladder book for AAPL at 100.0 with size 5, all from a single part named NSDQ,
// tagged with the given model filter.
LadderBookWire book(const char* model) {
    LadderBookWire wire;
    wire.orderBookSymbol = {"AAPL", model};
    wire.bids = {{100.0, 5, {{"NSDQ", 5}}}};
    return wire;
}

TEST(ExpandDxEvent, GivesTheUpdatesOfEachKind) {
    Quote q;
    q.symbol = "A";
    ShortLocateRequest r;
    TimeAndSaleSymbolWire two{"A", {{1, "X", 1.0, 1.0, {}}, {2, {}, 2.0, 2.0, {}}}};
    TimeAndSaleSymbolWire none{"B", {}};
    TimeAndSaleSymbolWire three{
        "C", {{3, {}, 3.0, 3.0, {}}, {4, {}, 4.0, 4.0, {}}, {5, {}, 5.0, 5.0, {}}}};
    struct Case {
        const char* name;
        DxWsEvent event;
        std::vector<std::size_t> kinds;
    };
    const auto price = kind<update::PriceUpdate>();
    const auto locate = kind<update::ShortLocateUpdate>();
    const auto print = kind<update::TimeAndSale>();
    const auto reject = kind<update::OrderRejection>();
    // Counts follow the payload. Each quote, locate order, print or rejection is its own update,
    // so empty lists give none. Instruments, orders, positions and a ladder of three books each
    // give a single update. Time and sale flattens across symbols, so 2 + 0 + 3 prints give 5, and
    // an unhandled event gives nothing.
    Case cases[] = {
        {"accounts", dx_event::Accounts{}, {kind<update::Accounts>()}},
        {"switched", dx_event::AccountSwitched{"A"}, {kind<update::AccountSwitched>()}},
        {"metrics", dx_event::AccountMetrics{}, {kind<update::AccountMetrics>()}},
        {"empty orders", dx_event::Orders{}, {kind<update::Orders>()}},
        {"empty positions", dx_event::Positions{}, {kind<update::Positions>()}},
        {"instruments",
         dx_event::Instruments{{Instrument{}, Instrument{}}},
         {kind<update::Instrument>()}},
        {"three quotes", dx_event::Quotes{{q, q, q}}, {price, price, price}},
        {"no quotes", dx_event::Quotes{}, {}},
        {"trades", dx_event::Trades{{q}}, {price}},
        {"summaries", dx_event::Summaries{}, {}},
        {"destinations",
         dx_event::ShortLocateDestinations{},
         {kind<update::ShortLocateDestinations>()}},
        {"locate update", dx_event::ShortLocateUpdate{r}, {locate}},
        {"locate orders", dx_event::ShortLocateOrders{{r, r}}, {locate, locate}},
        {"no locate orders", dx_event::ShortLocateOrders{}, {}},
        {"routes", dx_event::DefaultRoutes{}, {kind<update::DefaultRoutes>()}},
        {"settings", dx_event::UserSettings{}, {kind<update::UserSettings>()}},
        {"ladder",
         dx_event::Ladder{{book("ORDER"), book("COMPOSITE_REGIONAL"), book("order")}},
         {kind<update::Depth>()}},
        {"time and sale",
         dx_event::TimeAndSale{{two, none, three}},
         {print, print, print, print, print}},
        {"rejections", dx_event::OrderRejections{{{}, {}}}, {reject, reject}},
        {"unhandled", dx_event::Unhandled{"X", json::object()}, {}},
    };
    for (auto& c : cases) EXPECT_EQ(update_kinds(std::move(c.event)), c.kinds) << c.name;
}

// Each print takes its symbol from the outer wire entry. An absent second member becomes the empty
// string, and the wire's last member ("t") does not appear in the print.
TEST(ExpandDxEvent, PayloadsArriveUnchangedAndInOrder) {
    TimeAndSaleSymbolWire a{"A", {{1, "X", 1.5, 10.0, "t"}}};
    TimeAndSaleSymbolWire b{"B", {{2, {}, 2.5, 20.0, {}}}};
    const auto prints = expand_dx_event(dx_event::TimeAndSale{{a, b}});
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(std::get<update::TimeAndSale>(prints[0]).print, (TradePrint{"A", "X", 1, 1.5, 10.0}));
    EXPECT_EQ(std::get<update::TimeAndSale>(prints[1]).print, (TradePrint{"B", "", 2, 2.5, 20.0}));

    // Two books in one ladder still give one Depth. Both books carry the same bids here, and the
    // asks stay empty because book() sets none.
    const auto depth =
        expand_dx_event(dx_event::Ladder{{book("COMPOSITE_REGIONAL"), book("ORDER")}});
    ASSERT_EQ(depth.size(), 1u);
    const auto& d = std::get<update::Depth>(depth[0]);
    EXPECT_EQ(d.symbol, "AAPL");
    EXPECT_EQ(d.bids, (std::vector<DepthLevel>{{100.0, 5, {{"NSDQ", 5}}}}));
    EXPECT_TRUE(d.asks.empty());

    const auto rejections =
        expand_dx_event(dx_event::OrderRejections{{{"C1", "A", "r1"}, {"C2", "B", "r2"}}});
    // Rejections keep their order and all three fields.
    EXPECT_EQ(std::get<update::OrderRejection>(rejections[1]).rejection,
              (RejectedOrder{"C2", "B", "r2"}));
}

// A numeric wire id 12345 becomes "12345", and a string id passes through unchanged. The other
// fields map one to one, and an empty wire account converts to a default Account.
TEST(IntoAccount, IdAsTextAndFieldsUnchanged) {
    DxTradeAccount wire;
    wire.id = 12345;
    wire.accountCode = "DEMO1";
    wire.paperMoney = true;
    wire.cashType = "MARGIN";
    wire.tradeAssetTypes = std::vector<std::string>{"STOCK"};
    wire.currency = "USD";
    EXPECT_EQ(into_account(wire), (Account{"12345", "DEMO1", "MARGIN",
                                           std::vector<std::string>{"STOCK"}, "USD", true}));
    DxTradeAccount bare;
    EXPECT_EQ(into_account(bare), Account{});
    bare.id = "A1";
    EXPECT_EQ(into_account(bare).id, "A1");
}

// current converts only when present. Every available account converts in order, so the numeric id
// 1 and the string id "2" both come out as text.
TEST(ExpandDxEvent, AccountsConvertCurrentAndAvailable) {
    DxTradeAccount one;
    one.id = 1;
    DxTradeAccount two;
    two.id = "2";
    const auto with_current = expand_dx_event(dx_event::Accounts{one, {one, two}});
    const auto& accounts = std::get<update::Accounts>(with_current.at(0));
    ASSERT_TRUE(accounts.current);
    EXPECT_EQ(accounts.current->id, "1");
    ASSERT_EQ(accounts.available.size(), 2u);
    EXPECT_EQ(accounts.available[1].id, "2");

    const auto without = expand_dx_event(dx_event::Accounts{std::nullopt, {}});
    EXPECT_FALSE(std::get<update::Accounts>(without.at(0)).current);
    EXPECT_TRUE(std::get<update::Accounts>(without.at(0)).available.empty());
}

// The first frame carries a "99|" prefix ahead of its envelope, and the second holds two QUOTE
// parts split by '|'. Quotes merge field by field: the later bid 1.7 replaces 1.5, while the ask
// 1.6 survives because the second part sends none. The NOPE part decodes to Unhandled, so its bid
// of 9 never reaches the state.
TEST(ApplyDxEvent, FramesReachTheState) {
    State state;
    const std::string frames[] = {
        R"(99|{"type":"ACCOUNTS","body":{"currentAccount":{"id":"A1"},"availableAccounts":[{"id":"A1"}]}})",
        R"({"type":"QUOTE","body":[{"symbol":"AAPL","bid":1.5,"ask":1.6}]}|{"type":"QUOTE","body":[{"symbol":"AAPL","bid":1.7}]})",
        R"({"type":"NOPE","body":[{"symbol":"AAPL","bid":9}]})",
    };
    for (const auto& text : frames) {
        for (DxWsEvent& event : parse_ws_frame(text).events)
            apply_dx_event(state, std::move(event));
    }
    EXPECT_EQ(state.current_account_id(), "A1");
    ASSERT_EQ(state.quotes.count("AAPL"), 1u);
    EXPECT_EQ(state.quotes.at("AAPL").bid, 1.7);
    EXPECT_EQ(state.quotes.at("AAPL").ask, 1.6);
}

}  // namespace
}  // namespace ostrelin::dxtrade
