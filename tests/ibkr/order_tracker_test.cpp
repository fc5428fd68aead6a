// What the order updates become: one row per real order however TWS scopes
// its ids, and refusals as rejections.

#include "ibkr/detail/order_tracker.hpp"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin::ibkr {
namespace {

using ::testing::ElementsAre;

// Client id the tracker is built with. Orders of this client show their bare order id ("100"),
// while other clients' orders show "client:id", as in "7:100".
constexpr int kOwn = 2001;

// The quantity, price, type and time in force are fixed, so a case's rows differ only by client,
// ids, symbol, side and account. The rows below show the "PreSubmitted" status as PENDING.
tws::OpenOrder open_order(int client, int id, long long perm, std::string symbol,
                          std::string action = "BUY", std::string account = "DU1") {
    tws::OpenOrder o;
    o.client_id = client;
    o.order_id = id;
    o.perm_id = perm;
    o.contract = tws::Contract::stock(std::move(symbol));
    o.action = std::move(action);
    o.total_quantity = 10;
    o.order_type = "LMT";
    o.limit_price = 150.25;
    o.tif = "DAY";
    o.account = std::move(account);
    o.status = "PreSubmitted";
    return o;
}

// Builds a status with the TWS status text passed as given. A perm id of 0 stands for a status
// that arrives before its perm id is known, as in the "learnt later" and "status alone" cases.
tws::OrderStatus status(int client, int id, long long perm, std::string text) {
    tws::OrderStatus s;
    s.client_id = client;
    s.order_id = id;
    s.perm_id = perm;
    s.status = std::move(text);
    s.remaining = 10;
    return s;
}

// Builds a TWS notice for order id `id` with error code `code`, leaving its fourth field empty.
tws::Notice notice(int id, int code, std::string text) { return {id, code, std::move(text), ""}; }

// "{account}|{orderId}|{symbol}|{side}|{status}", a reject reason after it;
// notices as "notice: {text}".
std::string describe(const BrokerUpdate& update) {
    // Any alternative other than Notice must be Orders; std::get throws std::bad_variant_access
    // for other kinds, so a case that produced, say, a Link update would fail with an exception.
    if (const auto* n = std::get_if<update::Notice>(&update)) return "notice: " + n->text;
    const auto& orders = std::get<update::Orders>(update);
    std::string out;
    // All orders of one update are joined with no separator; every case here yields one order per
    // update. An absent field prints as "-".
    for (const Order& o : orders.orders) {
        out +=
            fmt::format("{}|{}|{}|{}|{}", orders.account_id, o.orderId.value_or("-"),
                        o.instrument.value_or("-"), o.side.value_or("-"), o.status.value_or("-"));
        // Only rejected rows carry a reason, so only those gain the " reason=" suffix.
        if (o.rejectReason) out += " reason=" + *o.rejectReason;
    }
    return out;
}

// Holds the registry of sent orders and the tracker for client kOwn. A fresh one per case keeps
// the ids and perm ids of one case from matching rows of another.
struct Tracked {
    SentOrders sent;
    OrderTracker tracker{kOwn};

    // Every update the events give, described.
    std::vector<std::string> feed(const std::vector<tws::OrderEvent>& events) {
        // on_event can return no update, one row, or a row and a notice, so every update is
        // flattened into one list in order. "DU-SELECTED" is the account used when an open order
        // names none, as the waiting-status case shows.
        std::vector<std::string> out;
        for (const auto& event : events)
            for (const auto& update : tracker.on_event(event, sent, "DU-SELECTED"))
                out.push_back(describe(update));
        return out;
    }
};

// The request registered under order id 100. Side and type are left at their defaults, which the
// rows show as BUY and LIMIT.
OrderRequest aapl_buy() {
    return {.account_id = "DU1", .symbol = "AAPL", .quantity = 10, .limit_price = 150.25};
}

TEST(OrderTracker, OneRowPerRealOrder) {
    struct Case {
        const char* name;
        std::vector<tws::OrderEvent> events;
        std::vector<std::string> rows;
    };
    // Each case runs on a fresh tracker, and its rows list every update in order. In the first
    // case, client 7 and kOwn both use id 100 under perm ids 555 and 777. The Filled status
    // changes only kOwn's AAPL row, and the Cancelled status only client 7's NVDA row, keyed
    // "7:100". Id 0 orders fall back to "perm N". A status that comes before its perm id is later
    // joined to the same row. Executions and commission reports yield nothing.
    const Case cases[] = {
        {"another client's order of our id keeps its own row",
         {open_order(7, 100, 555, "NVDA", "SELL", "DU222"), open_order(kOwn, 100, 777, "AAPL"),
          status(kOwn, 100, 777, "Filled"), status(7, 100, 555, "Cancelled")},
         {"DU222|7:100|NVDA|SELL|PENDING", "DU1|100|AAPL|BUY|PENDING", "DU1|100|AAPL|BUY|FILLED",
          "DU222|7:100|NVDA|SELL|CANCELLED"}},
        {"orders entered in TWS (id 0) are told apart by their perm id",
         {open_order(0, 0, 31, "AAPL"), open_order(0, 0, 32, "MSFT"), status(0, 0, 31, "Filled"),
          status(0, 0, 32, "Cancelled")},
         {"DU1|perm 31|AAPL|BUY|PENDING", "DU1|perm 32|MSFT|BUY|PENDING",
          "DU1|perm 31|AAPL|BUY|FILLED", "DU1|perm 32|MSFT|BUY|CANCELLED"}},
        {"an id used again under another perm id is another order",
         {open_order(kOwn, 100, 41, "AAPL"), open_order(kOwn, 100, 42, "MSFT"),
          status(kOwn, 100, 41, "Filled")},
         {"DU1|100|AAPL|BUY|PENDING", "DU1|100|MSFT|BUY|PENDING", "DU1|100|AAPL|BUY|FILLED"}},
        {"a perm id learnt later stays with the order",
         {status(kOwn, 100, 0, "Submitted"), open_order(kOwn, 100, 51, "AAPL"),
          status(kOwn, 100, 51, "Filled")},
         {"DU1|100|AAPL|BUY|WORKING", "DU1|100|AAPL|BUY|FILLED"}},
        {"another client's status before its open order waits for it",
         {status(7, 5, 61, "Submitted"), open_order(7, 5, 61, "AAPL", "BUY", "")},
         {"DU-SELECTED|7:5|AAPL|BUY|WORKING"}},
        {"executions and commissions show nothing",
         {tws::Execution{.order_id = 100}, tws::CommissionReport{}},
         {}},
    };
    for (const auto& c : cases) {
        Tracked run;
        EXPECT_EQ(run.feed(c.events), c.rows) << c.name;
    }
}

TEST(OrderTracker, RefusalsAreRejectionsAndOtherWordsNotices) {
    // The same TWS text appears twice: as the row's reject reason and inside the notice "Order 100
    // rejected: ...".
    const std::string rejected = "Order rejected - reason:The order's price is outside the band";
    struct Case {
        const char* name;
        std::vector<tws::OrderEvent> events;
        std::vector<std::string> updates;
    };
    // Codes 200, 201 and 203 give a REJECTED row built from the registered request, then a notice.
    // Codes 202, 399, 2109 and 10147 give only a notice and leave the row alone. A status alone
    // lists the registered order; "Inactive" stays raw, while "Cancelled" becomes CANCELLED. A
    // status after a rejection yields nothing. Ids not registered (555, -1, 1 << 30) and a status
    // from client 7 with perm 0 yield nothing either.
    const Case cases[] = {
        {"201 rejects the order as it was sent",
         {notice(100, 201, rejected)},
         {"DU1|100|AAPL|BUY|REJECTED reason=" + rejected,
          "notice: Order 100 rejected: " + rejected}},
        {"200 and 203 reject too",
         {notice(100, 200, "No security definition"), notice(101, 203, "Not allowed")},
         {"DU1|100|AAPL|BUY|REJECTED reason=No security definition",
          "notice: Order 100 rejected: No security definition",
          "DU2|101|MSFT|SELL|REJECTED reason=Not allowed",
          "notice: Order 101 rejected: Not allowed"}},
        {"a refusal after the open order keeps what TWS holds",
         {open_order(kOwn, 100, 9, "AAPL", "BUY", "DU3"), notice(100, 201, rejected)},
         {"DU3|100|AAPL|BUY|PENDING", "DU3|100|AAPL|BUY|REJECTED reason=" + rejected,
          "notice: Order 100 rejected: " + rejected}},
        {"other codes are said and leave the order as it is",
         {notice(100, 399, "Order Message: Warning"), notice(100, 2109, "Outside RTH"),
          notice(100, 202, "Order Canceled - reason:"), notice(100, 10147, "not found")},
         {"notice: Order 100: Order Message: Warning", "notice: Order 100: Outside RTH",
          "notice: Order 100: Order Canceled - reason:", "notice: Order 100: not found"}},
        {"a status alone lists the order with its own status",
         {status(kOwn, 100, 0, "Inactive"), status(kOwn, 101, 0, "Cancelled")},
         {"DU1|100|AAPL|BUY|Inactive", "DU2|101|MSFT|SELL|CANCELLED"}},
        {"a rejection stands against a status alone",
         {notice(100, 201, rejected), status(kOwn, 100, 0, "Cancelled")},
         {"DU1|100|AAPL|BUY|REJECTED reason=" + rejected,
          "notice: Order 100 rejected: " + rejected}},
        {"ids that are not our orders' tell nothing",
         {notice(555, 201, rejected), notice(-1, 2104, "farm OK"), notice(1 << 30, 321, "refused"),
          status(7, 100, 0, "Inactive")},
         {}},
    };
    // Each case starts from a fresh tracker with order 100 (AAPL limit buy for DU1) and order 101
    // (MSFT market sell of 1 for DU2) registered, which gives the rows their account, symbol and
    // side.
    for (const auto& c : cases) {
        Tracked run;
        run.sent.add(100, aapl_buy());
        run.sent.add(101, {.account_id = "DU2",
                           .symbol = "MSFT",
                           .side = OrderSide::Sell,
                           .type = OrderType::Market,
                           .quantity = 1});
        EXPECT_EQ(run.feed(c.events), c.updates) << c.name;
    }
}

// A refusal of order 100 before any open order must rebuild the row from the registered request:
// quantity 10, limit 150.25, type "LIMIT", and the id itself as the chain id.
TEST(OrderTracker, ARejectedRowCarriesWhatWasSent) {
    Tracked run;
    run.sent.add(100, aapl_buy());
    const auto updates = run.tracker.on_event(notice(100, 201, "no"), run.sent, "DU-SELECTED");
    // One row update and one notice; the row comes first.
    ASSERT_EQ(updates.size(), 2u);
    const Order& order = std::get<update::Orders>(updates[0]).orders.at(0);
    EXPECT_EQ(order.quantity, 10);
    EXPECT_EQ(order.limitPrice, 150.25);
    EXPECT_EQ(order.type, "LIMIT");
    EXPECT_EQ(order.orderChainId, "100");
}

}  // namespace
}  // namespace ostrelin::ibkr
