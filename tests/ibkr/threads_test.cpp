/*
 * Drives the IBKR adapter's background threads against a scripted gateway side. StreamsTest
 * connects with accounts DU1 and DU2, starts the stream, and then, whenever a test waits for an
 * update, reads the adapter's requests off the fake connection and answers them from the fixture's
 * positions, open orders and summary flags. Subclasses change only the timing, in their
 * constructors, which run before SetUp connects. Tests push TWS messages with conn->send and check
 * which updates come out, in what order and for which account. LinkWatch and pnl_metrics are also
 * checked directly, and QueuedBeforeStartTest queues messages before the stream starts.
 */
#include "ibkr/detail/threads.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gateway_side.hpp"
#include "ibkr/detail/figures.hpp"
#include "ibkr/detail/link_watch.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {
namespace {

using namespace std::chrono_literals;
using testing::Fields;
using ::testing::HasSubstr;

// Connects, starts the streams and keeps answering the gateway's requests
// while the test waits for updates. Nothing is polled unless a test asks.
class StreamsTest : public ::testing::Test, protected testing::GatewaySide {
protected:
    // Connects, then starts the stream and keeps its receiver; the broker's disconnect in TearDown
    // ends the threads after every test.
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
        // Every request is recorded before it is answered, so requested() and the order checks
        // also see requests left unanswered.
        requests.push_back(request);
        // Field 2 holds the request id. Each canned row's field 2 is overwritten with it, so a
        // request ["74", x, "12"] gets its rows and position_end(12) under id 12.
        if (request.front() == "74") {
            const int id = std::stoi(request[2]);
            // The request stays recorded but unanswered, so the adapter's reply wait runs out.
            if (silent_positions) return;
            for (Fields row : positions) {
                row.at(2) = std::to_string(id);
                conn->send(row);
            }
            conn->send(fake::position_end(id));
        } else if (request.front() == "16") {
            for (const auto& order : open_orders) conn->send(fake::open_order(kVersion, order));
            conn->send(fake::open_order_end());
        } else if (request.front() == "62") {
            // The summary is either unanswered, refused with error 321 under the request's id, or
            // answered with NetLiquidation 1000 for DU1 and 2000 for DU2.
            const int id = std::stoi(request[2]);
            if (silent_summary) return;
            if (refused_summary) {
                conn->send(fake::error_message(id, 321, "Error validating request"));
                return;
            }
            conn->send(fake::account_summary(id, "DU1", "NetLiquidation", "1000"));
            conn->send(fake::account_summary(id, "DU2", "NetLiquidation", "2000"));
            conn->send(fake::account_summary_end(id));
        }
    }

    // The next update of kind T, answering requests and passing others by.
    template <class T>
    std::optional<T> next_kind(std::chrono::seconds deadline = 30s) {
        // Steps in 1 s turns through next_update, so requests keep being answered while updates of
        // other kinds are dropped. It stops early once the channel is closed.
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            auto update = next_update(1s);
            if (update && std::holds_alternative<T>(*update))
                return std::get<T>(std::move(*update));
            if (!update && updates.closed()) break;
        }
        return std::nullopt;
    }

    // Whether any recorded request starts with the code `id`.
    bool requested(const std::string& id) const {
        return std::ranges::any_of(requests, [&](const Fields& r) { return r.front() == id; });
    }

    // The next update, answering requests meanwhile; nullopt at the deadline
    // or when the channel closed.
    std::optional<BrokerUpdate> next_update(std::chrono::seconds deadline = 30s) {
        // Alternates a 20 ms receive with a 20 ms read, so an adapter thread blocked on a reply is
        // answered while the test waits. Without this, a fetch would stall until its reply wait
        // expired.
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
        // Updates before the new account's metrics are dropped. If next_update runs out (30 s) or
        // the channel closes first, the test fails.
        ASSERT_TRUE(broker->switch_account(account));
        while (auto update = next_update()) {
            const auto* metrics = std::get_if<update::AccountMetrics>(&*update);
            if (metrics && metrics->account_id == account) return;
        }
        FAIL() << "the switch to " << account << " did not finish";
    }

    template <class T>
    T next_of() {
        // EXPECT rather than ASSERT, since ASSERT can only return from a void function. A missing
        // or wrong update records a failure and yields a default T, so the test goes on with empty
        // values.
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
        // Collects everything until the channel closes or the deadline passes; requests are still
        // answered meanwhile.
        std::vector<BrokerUpdate> seen;
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!updates.closed() && std::chrono::steady_clock::now() < until)
            if (auto update = next_update(1s)) seen.push_back(std::move(*update));
        return seen;
    }

    // Rows for the positions request; their field 2 is replaced on every answer.
    std::vector<Fields> positions;  // rows, each given the request's id
    std::vector<fake::StockOrder> open_orders;
    bool silent_positions = false;
    bool silent_summary = false;
    bool refused_summary = false;
    // Every request read by answer(), in the order it arrived.
    std::vector<Fields> requests;
};

// The same with positions polled every 200 ms.
class PollingStreamsTest : public StreamsTest {
protected:
    // Set in the constructor so it applies before SetUp connects.
    PollingStreamsTest() { timing.poll_period = 200ms; }
};

constexpr auto is_positions = [](const BrokerUpdate& u) {
    return std::holds_alternative<update::Positions>(u);
};

TEST_F(StreamsTest, OrderUpdatesNameTheOrdersOwnAccount) {
    const fake::StockOrder order{.order_id = 7, .account = "DU1", .client_id = client_id()};
    // The status comes before its open order. The first Orders update must still carry DU1 and
    // WORKING with 100 remaining, once the open order arrives.
    conn->send(fake::order_status(order, "Submitted", "0", "100", "0"));  // before its open order
    conn->send(fake::open_order(kVersion, order));
    auto first = next_of<update::Orders>();
    EXPECT_EQ(first.account_id, "DU1");
    ASSERT_EQ(first.orders.size(), 1u);
    EXPECT_EQ(first.orders[0].orderId, "7");
    EXPECT_EQ(first.orders[0].status, "WORKING");
    EXPECT_EQ(first.orders[0].remainingQuantity, 100);

    // After the switch, the execution and commission report produce no update. The next two
    // updates are therefore the 399 notice and then the fill, which stays DU1's.
    switch_to("DU2");
    conn->send(fake::exec_details(kVersion, order, "e1", "100", "150"));
    conn->send(fake::commission_report("e1", "1.0"));
    conn->send(fake::error_message(7, 399, "Order message: warning"));
    conn->send(fake::order_status(order, "Filled", "100", "0", "150"));
    EXPECT_EQ(next_of<update::Notice>().text, "Order 7: Order message: warning");
    auto filled = next_of<update::Orders>();
    EXPECT_EQ(filled.account_id, "DU1") << "a fill after the switch is the old account's";
    ASSERT_EQ(filled.orders.size(), 1u);
    EXPECT_EQ(filled.orders[0].status, "FILLED");
    EXPECT_EQ(filled.orders[0].averagePrice, 150);

    // An open order naming no account: the account it was placed for, else the selected one.
    ASSERT_TRUE(broker->place_order(
        {.account_id = "DU1", .symbol = "AAPL", .type = OrderType::Market, .quantity = 1}));
    std::optional<Fields> sent;
    // Frames are skipped until one starting with "3"; field 1 of that frame is the id the adapter
    // gave the new order.
    while ((sent = conn->read_frame()) && sent->front() != "3") {}  // past the summary's cancel
    ASSERT_TRUE(sent);
    const int placed = std::stoi(sent->at(1));
    // This open order names no account but matches the order just placed for DU1. Client 7's order
    // 55 matches nothing and falls to the selected account, DU2.
    conn->send(
        fake::open_order(kVersion, {.order_id = placed, .account = "", .client_id = client_id()}));
    EXPECT_EQ(next_of<update::Orders>().account_id, "DU1");
    conn->send(fake::open_order(kVersion, {.order_id = 55, .account = "", .client_id = 7}));
    EXPECT_EQ(next_of<update::Orders>().account_id, "DU2");
}

TEST_F(StreamsTest, AnOrderTwsRefusesIsListedRejectedWithTwsWords) {
    const std::string reason = "Order rejected - reason:The order's price is outside the band";
    // A DU2 limit sell of 3 MSFT at 418.48; the rejected row must show exactly these values.
    ASSERT_TRUE(broker->place_order({.account_id = "DU2",
                                     .symbol = "MSFT",
                                     .side = OrderSide::Sell,
                                     .quantity = 3,
                                     .limit_price = 418.48}));
    std::optional<Fields> sent;
    while ((sent = conn->read_frame()) && sent->front() != "3") {}
    ASSERT_TRUE(sent);
    const int id = std::stoi(sent->at(1));
    // Error 201 on the placed id must give one REJECTED row built from the request, followed by
    // the notice.
    conn->send(fake::error_message(id, 201, reason));

    const auto rejected = next_of<update::Orders>();
    EXPECT_EQ(rejected.account_id, "DU2");
    ASSERT_EQ(rejected.orders.size(), 1u);
    const Order& order = rejected.orders[0];
    EXPECT_EQ(order.orderId, std::to_string(id));
    EXPECT_EQ(order.status, "REJECTED");
    EXPECT_EQ(order.rejectReason, reason);
    EXPECT_EQ(order.instrument, "MSFT");
    EXPECT_EQ(order.side, "SELL");
    EXPECT_EQ(order.quantity, 3);
    EXPECT_EQ(order.limitPrice, 418.48);
    EXPECT_EQ(next_of<update::Notice>().text, fmt::format("Order {} rejected: {}", id, reason));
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
    // The farm notice 2104 sends nothing, so the first Link update is the one for 1100. None of
    // 1100, 1102 or 2110 sends any request.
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

    // Set before 1101 so that the reloaded open orders contain order 5.
    open_orders = {{.order_id = 5, .symbol = "MSFT", .account = "DU1", .client_id = client_id()}};
    conn->send(fake::error_message(-1, 1101, data_lost));
    link = next_of<update::Link>();
    EXPECT_FALSE(link.lost);
    EXPECT_EQ(link.text, data_lost);
    // After 1101 three requests follow in this order: a "93" cancel under the old pnl_id, a new
    // "92" for DU1 under a different id, and "16" for the open orders.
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

TEST_F(StreamsTest, PnlShowsAtOnceAndTheSummaryFetchedAfterItFillsTheRest) {
    // An unset realized figure must leave dayClosedPl absent rather than 0. No summary has arrived
    // yet, so netLiquidation is absent too.
    conn->send(fake::pnl(pnl_id, "152.5", "1234.5", fake::kUnsetDouble));
    auto metrics = next_of<update::AccountMetrics>();
    EXPECT_EQ(metrics.account_id, "DU1");
    EXPECT_EQ(metrics.metrics.dayNetPl, 152.5);
    EXPECT_EQ(metrics.metrics.openPl, 1234.5);
    EXPECT_FALSE(metrics.metrics.dayClosedPl) << "not known yet is not 0";
    EXPECT_FALSE(metrics.metrics.netLiquidation) << "no summary was fetched yet";

    // This P&L asks for a summary ("62"), which next_update answers. The second metrics merge net
    // liquidation 1000 with the latest P&L.
    metrics = next_of<update::AccountMetrics>();
    EXPECT_TRUE(requested("62"));
    EXPECT_EQ(metrics.metrics.netLiquidation, 1000);
    EXPECT_EQ(metrics.metrics.dayNetPl, 152.5) << "the summary goes with the newest P&L";
    EXPECT_FALSE(metrics.metrics.settledFunds || metrics.metrics.dayOpenPl);

    switch_to("DU2");
    // The P&L thread still reports under DU1 after the switch, merging DU1's summary (1000) with
    // the new realized figure 3.
    conn->send(fake::pnl(pnl_id, "-1", "2", "3"));
    metrics = next_of<update::AccountMetrics>();
    EXPECT_EQ(metrics.account_id, "DU1") << "the P&L thread keeps the account it started with";
    EXPECT_EQ(metrics.metrics.netLiquidation, 1000);
    EXPECT_EQ(metrics.metrics.dayClosedPl, 3);
}

// The same with replies awaited far longer than any test waits for an update.
class PatientStreamsTest : public StreamsTest {
protected:
    // Replies are awaited ten minutes, so an unanswered summary never times out during the test.
    PatientStreamsTest() { timing.reply_wait = std::chrono::minutes(10); }
};

TEST_F(PatientStreamsTest, ASlowSummaryNeverHoldsAPnlUpdateBack) {
    silent_summary = true;
    conn->send(fake::pnl(pnl_id, "1", "1", "1"));
    EXPECT_EQ(next_of<update::AccountMetrics>().metrics.dayNetPl, 1);
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Reads and answers frames until the summary request shows up; the summary itself stays
    // silent.
    while (!requested("62") && std::chrono::steady_clock::now() < until)
        if (auto request = conn->read_frame(100ms)) answer(*request);
    ASSERT_TRUE(requested("62")) << "the P&L asked for no summary";
    // The summary asked for goes unanswered for the whole of its wait.
    conn->send(fake::pnl(pnl_id, "2", "2", "2"));
    // A second P&L must still give metrics within 5 s. Only one "62" may have been sent, because
    // the first summary is still awaited.
    auto metrics = next_kind<update::AccountMetrics>(5s);
    ASSERT_TRUE(metrics) << "the P&L waited for the summary";
    EXPECT_EQ(metrics->metrics.dayNetPl, 2);
    EXPECT_EQ(std::ranges::count_if(requests, [](const Fields& r) { return r[0] == "62"; }), 1)
        << "one summary in flight at a time";
}

TEST_F(StreamsTest, RefreshAsksForTheAccountFiguresAndSaysWhenTheyCannotBeHad) {
    // refresh_positions blocks until its requests are answered, so it runs on another thread while
    // next_kind answers them. The refresh must also bring DU1's account figures.
    auto refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    const auto metrics = next_kind<update::AccountMetrics>();
    ASSERT_TRUE(metrics) << "the refresh brought no figures";
    EXPECT_EQ(metrics->account_id, "DU1");
    EXPECT_EQ(metrics->metrics.netLiquidation, 1000);
    while (refresh.wait_for(0s) != std::future_status::ready) next_update(1s);
    EXPECT_TRUE(refresh.get());

    // With the summary refused, the refresh reports the TWS error as a notice, and the loop below
    // lets it finish.
    refused_summary = true;
    refresh = std::async(std::launch::async, [&] { return broker->refresh_positions(); });
    const auto notice = next_kind<update::Notice>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text,
              "account figures not fetched, press r: TWS error 321: Error validating request");
    while (refresh.wait_for(0s) != std::future_status::ready) next_update(1s);
}

TEST_F(StreamsTest, SwitchMakesTheNewAccountCurrentWithItsData) {
    positions = {fake::position(0, "DU1", 1, "AAPL", "5", "1"),
                 fake::position(0, "DU2", 2, "MSFT", "7", "2")};
    open_orders = {{.order_id = 5, .symbol = "MSFT", .account = "DU2", .client_id = client_id()},
                   {.order_id = 6, .symbol = "AAPL", .account = "DU1", .client_id = client_id()}};
    // A copy of the connect's state takes every update, as a screen would, until metrics arrive.
    State state = connected->state;
    ASSERT_TRUE(broker->switch_account("DU2"));
    std::set<std::string> order_accounts;
    while (!state.metrics) {
        auto update = next_update(5s);
        ASSERT_TRUE(update) << "the switch brought no metrics";
        // Orders updates come for both DU1 and DU2, and each order's account must match its
        // update. The state ends holding only DU2's order 5, its MSFT position and its 2000 net
        // liquidation.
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
    positions = {fake::position(0, "DU1", 1, "AAPL", "5", "1"),
                 fake::position(0, "DU2", 2, "MSFT", "7", "2")};
    // With a 200 ms period the first poll comes without any request from the test and holds only
    // DU1's AAPL row.
    auto polled = next_of<update::Positions>();
    EXPECT_EQ(polled.account_id, "DU1");
    ASSERT_EQ(polled.positions.size(), 1u);
    EXPECT_EQ(polled.positions[0].symbol, "AAPL");

    ASSERT_TRUE(broker->switch_account("DU2"));
    std::vector<update::Positions> seen;
    // The next two position updates, whether sent by the switch or by later polls, must each hold
    // only DU2's MSFT row.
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
    // Only log lines written from here on are checked. They are read right after disconnect
    // returns, so every exit line must already be there.
    const std::size_t seen_lines = log.size();
    broker->disconnect();
    const std::string lines = log.text(seen_lines);
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] figures thread exited\n"));
    while (updates.recv_for(0ms)) {}
    // The channel reports closed only once no thread still holds a sender.
    EXPECT_TRUE(updates.closed()) << "a thread still holds the update channel";
}

TEST_F(PollingStreamsTest, ALostGatewayClosesTheStreamWithoutEmptyingPositions) {
    positions = {fake::position(0, "DU1", 1, "AAPL", "5", "1")};
    silent_positions = true;
    const auto until = std::chrono::steady_clock::now() + 20s;
    // No update may arrive before the first poll's request, which is left unanswered.
    while (!requested("74") && std::chrono::steady_clock::now() < until)
        ASSERT_FALSE(next_update(1s)) << "nothing is sent before the poll";
    ASSERT_TRUE(requested("74"));

    const std::size_t seen_lines = log.size();
    // Closing the connection while that request waits must end all four threads and close the
    // stream. The failure is logged, and no empty positions list is sent.
    conn->close();  // the gateway goes away in the middle of the fetch
    const auto seen = drain_until_closed(5s);
    const std::string lines = log.text(seen_lines);
    EXPECT_TRUE(updates.closed()) << "the stream did not end with the connection";
    EXPECT_EQ(std::ranges::count_if(seen, is_positions), 0) << "a failed fetch sent positions";
    EXPECT_THAT(lines, HasSubstr("[ibkr] failed to fetch positions: "));
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] figures thread exited\n"));
}

TEST_F(StreamsTest, PnlThreadEndsWhenItsSendFails) {
    // Drops the receiver, so the P&L thread's next send fails.
    updates.reset();
    conn->send(fake::pnl(pnl_id, "1", "2", "3"));
    // The thread released its subscription on the way out, which cancels the PnL request.
    EXPECT_EQ(expect("93"), (Fields{"93", std::to_string(pnl_id)}));
}

TEST_F(StreamsTest, AQuitRequestEndsEveryThreadsWait) {
    const std::size_t seen_lines = log.size();
    // The quit request must end every thread's wait; the flag is cleared right after the drain so
    // later tests start without it.
    request_quit();
    const auto seen = drain_until_closed(5s);
    clear_quit_request();
    EXPECT_TRUE(updates.closed());
    const std::string lines = log.text(seen_lines);
    EXPECT_THAT(lines, HasSubstr("[ibkr] order stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] P&L stream thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] position polling thread exited\n"));
    EXPECT_THAT(lines, HasSubstr("[ibkr] figures thread exited\n"));
}

// The same with positions polled every 200 ms and short reply bounds.
class WatchedStreamsTest : public StreamsTest {
protected:
    // Polls every 200 ms and waits 300 ms for replies, so two polls fail within about a second.
    WatchedStreamsTest() { timing = {.poll_period = 200ms, .reply_wait = 300ms}; }
};

TEST_F(WatchedStreamsTest, AReplyThatNeverCameHoldsNoLaterPollBack) {
    // The first poll's request goes unanswered; its reply comes only after
    // the next poll asked, and is not that poll's.
    std::optional<int> dropped;
    std::optional<update::Positions> polled;
    const auto until = std::chrono::steady_clock::now() + 30s;
    // The first positions request is remembered and left unanswered. When the next one arrives, a
    // late reply under the old id (LATE) is sent before the reply under the new id (OWN). The
    // update must hold only OWN. Other requests are answered as usual.
    while (!polled && std::chrono::steady_clock::now() < until) {
        if (auto update = updates.recv_for(20ms)) {
            if (auto* p = std::get_if<update::Positions>(&*update)) polled = std::move(*p);
            continue;
        }
        auto request = conn->read_frame(20ms);
        if (!request || request->front() != "74") {
            if (request) answer(*request);
            continue;
        }
        const int id = std::stoi(request->at(2));
        if (!dropped) {
            dropped = id;
            continue;
        }
        conn->send(fake::position(*dropped, "DU1", 1, "LATE", "1", "1"));
        conn->send(fake::position_end(*dropped));
        conn->send(fake::position(id, "DU1", 2, "OWN", "2", "1"));
        conn->send(fake::position_end(id));
    }
    ASSERT_TRUE(polled) << "no poll after the unanswered one brought positions";
    ASSERT_EQ(polled->positions.size(), 1u);
    EXPECT_EQ(polled->positions[0].symbol, "OWN");
}

TEST_F(WatchedStreamsTest, PollsThatFailTwiceInARowShowTheLinkLostUntilOneSucceeds) {
    // Every poll goes unanswered. The link is reported lost only after at least two positions
    // requests, with the 300 ms wait shown as "0.3 s".
    silent_positions = true;
    auto lost = next_kind<update::Link>();
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->lost);
    EXPECT_EQ(lost->text, "Gateway not answering: no reply to the positions request within 0.3 s");
    EXPECT_GE(std::ranges::count_if(requests, [](const Fields& r) { return r[0] == "74"; }), 2);

    // TWS says it is back with IB; it still does not answer us.
    conn->send(fake::error_message(
        -1, 1102, "Connectivity between IB and Trader Workstation has been restored"));
    silent_positions = false;
    auto back = next_kind<update::Link>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->lost);
    EXPECT_EQ(back->text, "TWS/Gateway is answering again") << "1102 did not clear it";
}

TEST_F(WatchedStreamsTest, ARefusedPnlShowsTheLinkLostAndIsAskedAgainOnceTwsAnswers) {
    silent_positions = true;
    // Error 321 under the P&L request id marks the link lost. The P&L is not asked for again while
    // polls keep failing.
    conn->send(fake::error_message(pnl_id, 321, "Error validating request"));
    auto ended = next_kind<update::Link>();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->lost);
    EXPECT_EQ(ended->text, "P&L updates ended: TWS error 321: Error validating request");
    EXPECT_FALSE(std::ranges::any_of(requests, [](const Fields& r) { return r[0] == "92"; }))
        << "asked again before TWS answered";

    silent_positions = false;
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Once polls are answered, a new "92" for DU1 follows. No "up" Link may come before the new
    // P&L sends an update.
    while (!requested("92") && std::chrono::steady_clock::now() < until) {
        if (auto update = updates.recv_for(0ms)) {
            const auto* link = std::get_if<update::Link>(&*update);
            ASSERT_FALSE(link && !link->lost) << "restored before the P&L came back";
        }
        if (auto request = conn->read_frame(100ms)) answer(*request);
    }
    const auto again = std::ranges::find_if(requests, [](const Fields& r) { return r[0] == "92"; });
    ASSERT_NE(again, requests.end()) << "the P&L was not asked for again";
    EXPECT_EQ(again->at(2), "DU1");

    // Its first update says it runs again.
    conn->send(fake::pnl(std::stoi(again->at(1)), "7", "8", "9"));
    auto back = next_kind<update::Link>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->lost);
    EXPECT_EQ(back->text, "TWS/Gateway is answering again");
    auto metrics = next_kind<update::AccountMetrics>();
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->metrics.dayNetPl, 7);
}

TEST(LinkWatch, TheHeaderFollowsEverySideThatCanTell) {
    const tws::Notice lost{-1, 1100, "lost", ""};
    const tws::Notice broken{-1, 2110, "broken", ""};
    const tws::Notice kept{-1, 1102, "kept", ""};
    const tws::Notice data_lost{-1, 1101, "data lost", ""};
    const tws::Notice farm{-1, 2104, "farm", ""};
    const std::optional<std::string> good;
    const std::optional<std::string> bad = "no reply";
    using Step = std::function<void(LinkWatch&, const Sender<BrokerUpdate>&)>;
    // Each step wraps one LinkWatch call, so a case can list notices, polls and P&L events in any
    // order against one watch and channel.
    const auto notice = [](tws::Notice n) -> Step {
        return [n](LinkWatch& w, const Sender<BrokerUpdate>& s) { w.on_notice(n, s); };
    };
    const auto poll = [](std::optional<std::string> failure) -> Step {
        return [failure](LinkWatch& w, const Sender<BrokerUpdate>& s) { w.on_poll(failure, s); };
    };
    const Step pnl_ended = [](LinkWatch& w, const Sender<BrokerUpdate>& s) {
        w.on_pnl_ended("refused", s);
    };
    const Step pnl_running = [](LinkWatch& w, const Sender<BrokerUpdate>& s) {
        w.on_pnl_running(s);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> shown;
    };
    // Traces: the farm notice shows nothing, and 1101 shows up. A single failed poll between good
    // ones shows nothing. In the third case the second bad poll shows LOST, the third repeats
    // nothing, the first good poll shows up, and the second shows nothing. A good poll does not
    // clear TWS's own 1100, and 1102 does not clear failing polls. A P&L end stays shown until the
    // P&L runs again.
    const Case cases[] = {
        {"TWS's notices",
         {notice(lost), notice(farm), notice(kept), notice(broken), notice(data_lost)},
         {"LOST lost", "up kept", "LOST broken", "up data lost"}},
        {"one failed poll is not yet a lost link", {poll(bad), poll(good), poll(bad)}, {}},
        {"two in a row are, until one succeeds",
         {poll(bad), poll(bad), poll(bad), poll(good), poll(good)},
         {"LOST Gateway not answering: no reply", "up TWS/Gateway is answering again"}},
        {"1102 clears only while polls succeed",
         {notice(lost), poll(bad), poll(bad), notice(kept), poll(good)},
         {"LOST lost", "LOST Gateway not answering: no reply",
          "up TWS/Gateway is answering again"}},
        {"a poll does not clear what TWS itself said",
         {notice(lost), poll(bad), poll(bad), poll(good), notice(kept)},
         {"LOST lost", "LOST Gateway not answering: no reply", "up kept"}},
        {"the P&L's end holds until it runs again",
         {pnl_ended, poll(good), pnl_running},
         {"LOST P&L updates ended: refused", "up TWS/Gateway is answering again"}},
    };
    for (const auto& c : cases) {
        LinkWatch watch;
        auto [sender, receiver] = make_channel<BrokerUpdate>();
        for (const auto& step : c.steps) step(watch, sender);
        std::vector<std::string> shown;
        // Sends happen inside the calls, so a zero wait receives them all. std::get throws if any
        // update is not a Link.
        while (auto update = receiver.recv_for(0ms)) {
            const auto& link = std::get<update::Link>(*update);
            shown.push_back((link.lost ? "LOST " : "up ") + link.text);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(PnlMetrics, SummaryFieldsAndPnlFiguresAsTwsSentThem) {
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

    // The summary gives the account fields, while the update's unrealized 1234.5 and realized 3
    // replace the summary's 100 and 200.
    EXPECT_EQ(pnl_metrics({.daily = 152.5, .unrealized = 1234.5, .realized = 3}, summary),
              (AccountMetrics{1, 1234.5, 2, 3, 4, 5, 6, 7, std::nullopt, 3, 152.5, std::nullopt}));
    // Figures TWS does not know yet (or an older server does not send) stay absent.
    EXPECT_EQ(pnl_metrics({.daily = std::nullopt}, std::nullopt), AccountMetrics{});
    // A NaN daily figure and -1e308 pass through unchanged rather than being zeroed or dropped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AccountMetrics odd = pnl_metrics({.daily = nan, .realized = -1e308}, std::nullopt);
    EXPECT_TRUE(odd.dayNetPl && std::isnan(*odd.dayNetPl)) << "what TWS sent, never 0";
    EXPECT_EQ(odd.dayClosedPl, -1e308);
}

// Connects without starting the streams, so a test can queue what TWS sends first.
class QueuedBeforeStartTest : public ::testing::Test, protected testing::GatewaySide {
protected:
    // The test may fail before emplace, so disconnect runs only when a connection exists.
    void TearDown() override {
        if (connected) connected->broker->disconnect();
    }
    std::optional<Connected> connected;
};

TEST_F(QueuedBeforeStartTest, TheNewestOfTheWaitingPnlUpdatesIsShownFirst) {
    connected.emplace(connect(testing::ibkr_config(gateway), {"DU1"}));
    // Three P&L updates wait on the connection before the stream starts.
    for (const char* daily : {"1", "2", "3"}) conn->send(fake::pnl(pnl_id, daily, "0", "0"));
    // An answered request tells that the updates before it were read.
    auto orders =
        std::async(std::launch::async, [&] { return connected->broker->refresh_orders(); });
    expect("16");
    conn->send(fake::open_order_end());
    ASSERT_TRUE(orders.get());

    auto started = connected->start_stream();
    ASSERT_TRUE(started);
    std::optional<BrokerUpdate> first;
    while (!first) first = started->updates.recv_for(5s);
    const auto* metrics = std::get_if<update::AccountMetrics>(&*first);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->metrics.dayNetPl, 3);
}

TEST_F(QueuedBeforeStartTest, WhatTwsSaidOfItsLinkDuringTheConnectShowsOnceTheStreamStarts) {
    const std::string lost = "Connectivity between IB and Trader Workstation has been lost.";
    // start() begins the connect, and 1100 is sent before serve_connect answers the connect's
    // requests.
    start(testing::ibkr_config(gateway), {"DU1"});
    conn->send(fake::error_message(-1, 1100, lost));
    serve_connect({"DU1"});
    auto result = this->result();
    ASSERT_TRUE(result) << result.error().display();
    connected.emplace(std::move(*result));
    auto started = connected->start_stream();
    ASSERT_TRUE(started);
    std::optional<BrokerUpdate> first;
    while (!first) first = started->updates.recv_for(5s);
    // The link state TWS reported during the connect must be the first update once the stream
    // starts.
    const auto* link = std::get_if<update::Link>(&*first);
    ASSERT_TRUE(link) << "update kind " << first->index();
    EXPECT_TRUE(link->lost);
    EXPECT_EQ(link->text, lost);
}

}  // namespace
}  // namespace ostrelin::ibkr
