#include "ibkr/detail/threads.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gateway_side.hpp"
#include "ibkr/detail/conversions.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {
namespace {

using namespace std::chrono_literals;
using testing::Fields;
using ::testing::HasSubstr;

tws::OrderStatus status(int id, std::string text, double filled, double remaining, double avg) {
    tws::OrderStatus s;
    s.order_id = id;
    s.status = std::move(text);
    s.filled = filled;
    s.remaining = remaining;
    s.avg_fill_price = avg;
    return s;
}

tws::OpenOrder open_order(int id, double quantity) {
    tws::OpenOrder o;
    o.order_id = id;
    o.contract = tws::Contract::stock("AAPL");
    o.action = "BUY";
    o.order_type = "LMT";
    o.limit_price = 10;
    o.total_quantity = quantity;
    o.account = "DU1";
    o.status = "PreSubmitted";
    return o;
}

TEST(OrderEventJoin, StatusesAndOpenOrdersMeetByOrderId) {
    OrderEventJoin join;
    EXPECT_FALSE(join.on_event(status(7, "Submitted", 2, 8, 10.5))) << "no open order yet";
    auto first = join.on_event(open_order(7, 10));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, order_from_ibkr(open_order(7, 10), status(7, "Submitted", 2, 8, 10.5)));

    auto filled = join.on_event(status(7, "Filled", 10, 0, 10.4));
    ASSERT_TRUE(filled);
    EXPECT_EQ(*filled, order_from_ibkr(open_order(7, 10), status(7, "Filled", 10, 0, 10.4)));

    auto replaced = join.on_event(open_order(7, 12));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->quantity, 12);
    EXPECT_EQ(replaced->status, "FILLED");
    auto again = join.on_event(status(7, "Filled", 12, 0, 10.4));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->quantity, 12) << "the latest open order is kept";

    auto other = join.on_event(open_order(8, 1));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, "PENDING");
    EXPECT_FALSE(other->filledQuantity);

    EXPECT_FALSE(join.on_event(tws::Execution{.order_id = 7}));
    EXPECT_FALSE(join.on_event(tws::CommissionReport{}));
    EXPECT_FALSE(join.on_event(tws::Notice{7, 201, "Order rejected"}));
}

TEST(PnlMetrics, SummaryFieldsAndPnlFigures) {
    AccountMetrics summary;
    summary.availableFunds = 1;
    summary.equity = 2;
    summary.initialMargin = 3;
    summary.maintenanceMargin = 4;
    summary.netLiquidation = 5;
    summary.cashWithoutLoan = 6;
    summary.stockBuyingPower = 7;
    summary.openPl = 100;       // not used: the update's figure wins
    summary.dayClosedPl = 200;  // not used either

    const AccountMetrics full =
        pnl_metrics({.daily = 152.5, .unrealized = 1234.5, .realized = 3}, summary);
    EXPECT_EQ(full,
              (AccountMetrics{1, 1234.5, 2, 3, 4, 5, 6, 7, std::nullopt, 3, 152.5, std::nullopt}));

    // Older servers send no unrealized (below 129) or realized (below 135) figure.
    const AccountMetrics old = pnl_metrics(
        {.daily = -5, .unrealized = std::nullopt, .realized = std::nullopt}, std::nullopt);
    EXPECT_EQ(old, (AccountMetrics{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, 0.0, -5.0, std::nullopt}));
}

// Connects, starts the streams and keeps answering the gateway's requests
// while the test waits for updates. Nothing is polled unless a test asks.
class StreamsTest : public ::testing::Test, protected testing::GatewaySide {
protected:
    void SetUp() override {
        connected =
            std::make_unique<Connected>(connect(testing::ibkr_config(gateway), {"DU1", "DU2"}));
        broker = connected->broker;
        auto started = connected->start_stream();
        ASSERT_TRUE(started);
        updates = std::move(started->updates);
    }
    void TearDown() override { broker->disconnect(); }

    // Answers one request of the adapter's threads.
    void answer(const Fields& request) {
        requests.push_back(request);
        if (request.front() == "61") {
            if (silent_positions) return;
            for (const auto& row : positions) conn->send(row);
            conn->send(fake::position_end());
        } else if (request.front() == "16") {
            for (const auto& order : open_orders) conn->send(fake::open_order(kVersion, order));
            conn->send(fake::open_order_end());
        } else if (request.front() == "62") {
            const int id = std::stoi(request[2]);
            conn->send(fake::account_summary(id, "DU1", "NetLiquidation", "1000"));
            conn->send(fake::account_summary(id, "DU2", "NetLiquidation", "2000"));
            conn->send(fake::account_summary_end(id));
        }
    }

    bool requested(const std::string& id) const {
        return std::ranges::any_of(requests, [&](const Fields& r) { return r.front() == id; });
    }

    // The next update, answering requests meanwhile; nullopt at the deadline
    // or when the channel closed.
    std::optional<BrokerUpdate> next_update(std::chrono::seconds deadline = 30s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (auto update = updates.recv_for(20ms)) return update;
            if (updates.closed()) return std::nullopt;
            if (auto request = conn->read_frame(20ms); request && !request->empty())
                answer(*request);
        }
        return std::nullopt;
    }

    // Switches and takes the updates that make the switch visible, up to the
    // new account's metrics.
    void switch_to(const std::string& account) {
        ASSERT_TRUE(broker->switch_account(account));
        while (auto update = next_update()) {
            const auto* metrics = std::get_if<update::AccountMetrics>(&*update);
            if (metrics && metrics->account_id == account) return;
        }
        FAIL() << "the switch to " << account << " did not finish";
    }

    template <class T>
    T next_of() {
        auto update = next_update();
        EXPECT_TRUE(update) << "no update arrived";
        if (!update) return T{};
        EXPECT_TRUE(std::holds_alternative<T>(*update)) << "update kind " << update->index();
        return std::holds_alternative<T>(*update) ? std::get<T>(std::move(*update)) : T{};
    }

    std::unique_ptr<Connected> connected;
    std::shared_ptr<Broker> broker;
    Receiver<BrokerUpdate> updates;
    // Every update until the channel closes (or the deadline), answering requests.
    std::vector<BrokerUpdate> drain_until_closed(std::chrono::seconds deadline) {
        std::vector<BrokerUpdate> seen;
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!updates.closed() && std::chrono::steady_clock::now() < until)
            if (auto update = next_update(1s)) seen.push_back(std::move(*update));
        return seen;
    }

    std::vector<Fields> positions;
    std::vector<fake::StockOrder> open_orders;
    bool silent_positions = false;
    std::vector<Fields> requests;
};

// The same with positions polled every 200 ms.
class PollingStreamsTest : public StreamsTest {
protected:
    PollingStreamsTest() { timing.poll_period = 200ms; }
};

constexpr auto is_positions = [](const BrokerUpdate& u) {
    return std::holds_alternative<update::Positions>(u);
};

TEST_F(StreamsTest, OrderUpdatesNameTheOrdersOwnAccount) {
    const fake::StockOrder order{.order_id = 7, .account = "DU1"};
    conn->send(fake::order_status(order, "Submitted", "0", "100", "0"));  // before its open order
    conn->send(fake::open_order(kVersion, order));
    auto first = next_of<update::Orders>();
    EXPECT_EQ(first.account_id, "DU1");
    ASSERT_EQ(first.orders.size(), 1u);
    EXPECT_EQ(first.orders[0].orderId, "7");
    EXPECT_EQ(first.orders[0].status, "WORKING");
    EXPECT_EQ(first.orders[0].remainingQuantity, 100);

    switch_to("DU2");
    conn->send(fake::exec_details(kVersion, order, "e1", "100", "150"));
    conn->send(fake::commission_report("e1", "1.0"));
    conn->send(fake::error_message(7, 399, "Order message: warning"));
    conn->send(fake::order_status(order, "Filled", "100", "0", "150"));
    auto filled = next_of<update::Orders>();
    EXPECT_EQ(filled.account_id, "DU1") << "a fill after the switch is the old account's";
    ASSERT_EQ(filled.orders.size(), 1u);
    EXPECT_EQ(filled.orders[0].status, "FILLED");
    EXPECT_EQ(filled.orders[0].averagePrice, 150);

    // An open order naming no account: the account it was placed for, else the selected one.
    ASSERT_TRUE(broker->place_order(
        {.account_id = "DU1", .symbol = "AAPL", .type = OrderType::Market, .quantity = 1}));
    std::optional<Fields> sent;
    while ((sent = conn->read_frame()) && sent->front() != "3") {}  // past the summary's cancel
    ASSERT_TRUE(sent);
    const int placed = std::stoi(sent->at(1));
    conn->send(fake::open_order(kVersion, {.order_id = placed, .account = ""}));
    EXPECT_EQ(next_of<update::Orders>().account_id, "DU1");
    conn->send(fake::open_order(kVersion, {.order_id = 55, .account = ""}));
    EXPECT_EQ(next_of<update::Orders>().account_id, "DU2");
}

TEST_F(StreamsTest, LinkNoticesTravelAndDataLostAsksAgainForTheSubscriptions) {
    const std::string lost = "Connectivity between IB and Trader Workstation has been lost.";
    const std::string broken =
        "Connectivity between Trader Workstation and server is broken. It will be restored "
        "automatically.";
    const std::string kept =
        "Connectivity between IB and Trader Workstation has been restored - data maintained.";
    const std::string data_lost =
        "Connectivity between IB and Trader Workstation has been restored - data lost.";
    conn->send(fake::error_message(-1, 2104, "Market data farm connection is OK:usfarm"));
    conn->send(fake::error_message(-1, 1100, lost));
    auto link = next_of<update::Link>();
    EXPECT_TRUE(link.lost);
    EXPECT_EQ(link.text, lost) << "a farm notice sends nothing";
    conn->send(fake::error_message(-1, 1102, kept));
    link = next_of<update::Link>();
    EXPECT_FALSE(link.lost);
    EXPECT_EQ(link.text, kept);
    conn->send(fake::error_message(-1, 2110, broken));
    link = next_of<update::Link>();
    EXPECT_TRUE(link.lost);
    EXPECT_EQ(link.text, broken);
    EXPECT_TRUE(requests.empty()) << "nothing asked again while data was kept";

    open_orders = {{.order_id = 5, .symbol = "MSFT", .account = "DU1"}};
    conn->send(fake::error_message(-1, 1101, data_lost));
    link = next_of<update::Link>();
    EXPECT_FALSE(link.lost);
    EXPECT_EQ(link.text, data_lost);
    while (requests.size() < 3) {
        auto request = conn->read_frame();
        ASSERT_TRUE(request) << "the subscriptions were not asked for again";
        answer(*request);
    }
    EXPECT_EQ(requests[0], (Fields{"93", std::to_string(pnl_id)}));
    ASSERT_EQ(requests[1].size(), 4u);
    EXPECT_EQ(requests[1][0], "92");
    EXPECT_NE(requests[1][1], std::to_string(pnl_id));
    EXPECT_EQ(requests[1][2], "DU1");
    EXPECT_EQ(requests[2], (Fields{"16", "1"}));
    auto orders = next_of<update::Orders>();
    ASSERT_EQ(orders.orders.size(), 1u);
    EXPECT_EQ(orders.orders[0].orderId, "5");

    // P&L goes on under the new request id only.
    conn->send(fake::pnl(pnl_id, "1", "1", "1"));
    conn->send(fake::pnl(std::stoi(requests[1][1]), "152.5", "1234.5", "0"));
    auto metrics = next_of<update::AccountMetrics>();
    EXPECT_EQ(metrics.metrics.dayNetPl, 152.5);
}

TEST_F(StreamsTest, PnlUpdatesBringFullMetricsForTheStartingAccount) {
    conn->send(fake::pnl(pnl_id, "152.5", "1234.5", fake::kUnsetDouble));
    auto metrics = next_of<update::AccountMetrics>();
    EXPECT_EQ(metrics.account_id, "DU1");
    EXPECT_EQ(metrics.metrics.netLiquidation, 1000);
    EXPECT_EQ(metrics.metrics.dayNetPl, 152.5);
    EXPECT_EQ(metrics.metrics.openPl, 1234.5);
    EXPECT_EQ(metrics.metrics.dayClosedPl, 0.0);
    EXPECT_FALSE(metrics.metrics.settledFunds || metrics.metrics.dayOpenPl);
    EXPECT_TRUE(requested("62"));

    switch_to("DU2");
    conn->send(fake::pnl(pnl_id, "-1", "2", "3"));
    metrics = next_of<update::AccountMetrics>();
    EXPECT_EQ(metrics.account_id, "DU1") << "the P&L thread keeps the account it started with";
    EXPECT_EQ(metrics.metrics.netLiquidation, 1000);
    EXPECT_EQ(metrics.metrics.dayClosedPl, 3);
}

TEST_F(StreamsTest, SwitchMakesTheNewAccountCurrentWithItsData) {
    positions = {fake::position("DU1", 1, "AAPL", "5", "1"),
                 fake::position("DU2", 2, "MSFT", "7", "2")};
    open_orders = {{.order_id = 5, .symbol = "MSFT", .account = "DU2"},
                   {.order_id = 6, .symbol = "AAPL", .account = "DU1"}};
    State state = connected->state;
    ASSERT_TRUE(broker->switch_account("DU2"));
    std::set<std::string> order_accounts;
    while (!state.metrics) {
        auto update = next_update(5s);
        ASSERT_TRUE(update) << "the switch brought no metrics";
        if (const auto* orders = std::get_if<update::Orders>(&*update)) {
            order_accounts.insert(orders->account_id);
            for (const auto& order : orders->orders)
                EXPECT_EQ(order.account, orders->account_id) << "order " << *order.orderId;
        }
        state.apply(std::move(*update));
    }
    ASSERT_TRUE(state.current_account);
    EXPECT_EQ(state.current_account->id, "DU2");
    ASSERT_EQ(state.positions.size(), 1u);
    EXPECT_EQ(state.positions[0].symbol, "MSFT");
    EXPECT_THAT(order_accounts, ::testing::ElementsAre("DU1", "DU2"));
    ASSERT_EQ(state.orders.size(), 1u);
    EXPECT_EQ(state.orders[0]->orderId, "5");
    ASSERT_TRUE(state.metrics);
    EXPECT_EQ(state.metrics->netLiquidation, 2000);
}

TEST_F(PollingStreamsTest, PositionsArePolledForTheSelectedAccount) {
    positions = {fake::position("DU1", 1, "AAPL", "5", "1"),
                 fake::position("DU2", 2, "MSFT", "7", "2")};
    auto polled = next_of<update::Positions>();
    EXPECT_EQ(polled.account_id, "DU1");
    ASSERT_EQ(polled.positions.size(), 1u);
    EXPECT_EQ(polled.positions[0].symbol, "AAPL");

    ASSERT_TRUE(broker->switch_account("DU2"));
    std::vector<update::Positions> seen;
    while (seen.size() < 2) {
        auto update = next_update();
        ASSERT_TRUE(update) << "no poll after the switch";
        if (auto* p = std::get_if<update::Positions>(&*update)) seen.push_back(std::move(*p));
    }
    for (const auto& p : seen) {
        EXPECT_EQ(p.account_id, "DU2");
        ASSERT_EQ(p.positions.size(), 1u);
        EXPECT_EQ(p.positions[0].symbol, "MSFT");
    }
}

TEST_F(PollingStreamsTest, DisconnectJoinsAllThreadsBeforeItReturns) {
    ASSERT_TRUE(next_update()) << "the polling did not start";
    const std::size_t seen_lines = log.size();
    broker->disconnect();
    const std::string lines = log.text(seen_lines);
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
    while (updates.recv_for(0ms)) {}
    EXPECT_TRUE(updates.closed()) << "a thread still holds the update channel";
}

TEST_F(PollingStreamsTest, ALostGatewayClosesTheStreamWithoutEmptyingPositions) {
    positions = {fake::position("DU1", 1, "AAPL", "5", "1")};
    silent_positions = true;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!requested("61") && std::chrono::steady_clock::now() < until)
        ASSERT_FALSE(next_update(1s)) << "nothing is sent before the poll";
    ASSERT_TRUE(requested("61"));

    const std::size_t seen_lines = log.size();
    conn->close();  // the gateway goes away in the middle of the fetch
    const auto seen = drain_until_closed(5s);
    const std::string lines = log.text(seen_lines);
    EXPECT_TRUE(updates.closed()) << "the stream did not end with the connection";
    EXPECT_EQ(std::ranges::count_if(seen, is_positions), 0) << "a failed fetch sent positions";
    EXPECT_THAT(lines, HasSubstr("[ibkr] failed to fetch positions: "));
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
}

TEST_F(StreamsTest, PnlThreadEndsWhenItsSendFails) {
    updates.reset();
    conn->send(fake::pnl(pnl_id, "1", "2", "3"));
    answer(expect("62"));
    expect("63");
    // The thread released its subscription on the way out, which cancels the PnL request.
    EXPECT_EQ(expect("93"), (Fields{"93", std::to_string(pnl_id)}));
}

TEST_F(StreamsTest, AQuitRequestEndsEveryThreadsWait) {
    const std::size_t seen_lines = log.size();
    request_quit();
    const auto seen = drain_until_closed(5s);
    clear_quit_request();
    EXPECT_TRUE(updates.closed());
    const std::string lines = log.text(seen_lines);
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
}

}  // namespace
}  // namespace ostrelin::ibkr
