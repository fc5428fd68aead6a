// The front end over the IBKR adapter and a fake gateway: the account an
// order's update is journaled and listed under, what a connect that could not
// fetch says, and TWS's notices about its own link in the header.

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ibkr/gateway_side.hpp"
#include "support/eventually.hpp"
#include "tui/draw_fixture.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono_literals;
using fake::Fields;

// One row of the order journal as this test reads it.
struct JournalRow {
    std::string account, order_id, status;
};

// Reads every row of the journal under the given home, opened read-only. If the file cannot be
// opened or the query prepared, the result is empty, so a journal not yet written reads as no
// rows. NULL columns come back as empty strings.
std::vector<JournalRow> journal_rows(const std::filesystem::path& home) {
    std::vector<JournalRow> rows;
    const std::string path = (home / ".local/share/ostrelin/orders.db").string();
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT account_id, order_id, status FROM orders", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        const auto text = [&](int column) {
            const auto* value = sqlite3_column_text(stmt, column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back({text(0), text(1), text(2)});
    }
    // These run on every path: SQLite's finalize and close accept null handles, and open can hand
    // back a handle even when it fails.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Each test plays the gateway on its own thread through GatewaySide while the front end connects
// to it; the fields below hold the replies it gives.
class IbkrApp : public ::testing::Test, protected ibkr::testing::GatewaySide {
protected:
    // A home per process and per test name keeps the journals of parallel runs apart.
    std::filesystem::path home = std::filesystem::path(::testing::TempDir()) /
                                 ("ibkr_app_home_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Starts unconnected, so each test connects through the c key.
    AppFixture f{false};
    std::vector<Fields> positions;  // rows, each given the request's id
    std::vector<fake::StockOrder> open_orders;
    std::vector<Fields> requests_seen;  // the connect's snapshot requests

    // HOME points at the test's directory so that the journal lands where journal_rows reads it.
    // The connector reads log and timing only when it runs, so a test may change timing before
    // connect_app.
    void SetUp() override {
        std::filesystem::remove_all(home);
        ::setenv("HOME", home.c_str(), 1);
        f.inside.config().broker.broker_type = BrokerType::Ibkr;
        f.inside.config().broker.gateway_address = gateway.address();
        f.inside.connectors().ibkr = [this](const Config& config, std::stop_token) {
            return ibkr::connect_ibkr(config, log, timing);
        };
    }
    // Disconnects and waits for the journal to finish before the directory is removed.
    void TearDown() override {
        f.app.disconnect();
        f.app.wait_for_journal(5s);
        std::filesystem::remove_all(home);
    }

    // Connects through the c key while this thread plays the gateway.
    void connect_app(const ibkr::testing::Snapshot& snapshot = {}) {
        // The c key starts the connect. This thread then accepts the link offering DU1 and DU2 and
        // serves the connect's snapshot requests, keeping them in requests_seen.
        f.ch(U'c');
        accept({"DU1", "DU2"});
        requests_seen = serve_connect({"DU1", "DU2"}, snapshot);
        // poll_connect is called only while still connecting, and the wait allows 30 s.
        eventually(
            [&] {
                if (f.app.connecting()) f.app.poll_connect();
                return !f.app.connecting();
            },
            30s);
        ASSERT_TRUE(f.app.connected()) << f.app.status();
    }

    // Runs turns of the front end, answering the adapter's requests, until
    // `done` holds; false at the deadline.
    bool turns_until(const std::function<bool()>& done, std::chrono::seconds deadline = 20s) {
        // Updates are drained and orders synced before done is checked, so done sees the latest
        // state. Each round then waits up to 20 ms for one request and answers it.
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            f.app.drain_updates();
            f.app.sync_orders();
            if (done()) return true;
            if (auto request = conn->read_frame(20ms); request && !request->empty())
                answer(*request);
        }
        return false;
    }

    // Replies by the request's leading field. It sends the positions rows with their id field set
    // to the request's id plus an end marker, the open orders and their end, or a DU2 account
    // summary of one figure.
    void answer(const Fields& request) {
        if (request.front() == "74") {
            const int id = std::stoi(request.at(2));
            for (Fields row : positions) {
                row.at(2) = std::to_string(id);
                conn->send(row);
            }
            conn->send(fake::position_end(id));
        } else if (request.front() == "16") {
            for (const auto& order : open_orders) conn->send(fake::open_order(kVersion, order));
            conn->send(fake::open_order_end());
        } else if (request.front() == "62") {
            const int id = std::stoi(request[2]);
            conn->send(fake::account_summary(id, "DU2", "NetLiquidation", "2000"));
            conn->send(fake::account_summary_end(id));
        }
    }

    // True when the order map has a row with this id and status.
    bool listed(const std::string& order_id, const std::string& status) const {
        for (std::size_t i = 0; i < f.app.order_map().size(); ++i) {
            const Order& order = f.app.order_map().row(i);
            if (order.orderId == order_id && order.status == status) return true;
        }
        return false;
    }

    // Text of the header row of a 120 by 24 frame.
    std::string header() { return row_text(render(f.app, 120, 24), 0); }
};

// Order 7 belongs to DU1. After the switch to DU2, its fill must be journaled under DU1 and kept
// out of the list, which shows the current account only.
TEST_F(IbkrApp, AnOrderFilledAfterASwitchIsJournaledUnderItsOwnAccountAndNotListed) {
    connect_app();
    const fake::StockOrder order{.order_id = 7, .account = "DU1", .client_id = client_id()};
    conn->send(fake::open_order(kVersion, order));
    conn->send(fake::order_status(order, "Submitted", "0", "100", "0"));
    ASSERT_TRUE(turns_until([&] { return listed("7", "WORKING"); }));

    ASSERT_TRUE(f.inside.broker()->switch_account("DU2"));
    ASSERT_TRUE(turns_until([&] {
        return f.app.state().current_account && f.app.state().current_account->id == "DU2";
    }));
    conn->send(fake::order_status(order, "Filled", "100", "0", "150"));
    // Re-reads the journal on each call, so the wait below sees the row once it is written.
    const auto filled_row = [&] {
        for (const auto& row : journal_rows(home))
            if (row.order_id == "7" && row.status == "FILLED") return std::optional(row);
        return std::optional<JournalRow>();
    };
    ASSERT_TRUE(turns_until([&] { return filled_row().has_value(); }))
        << "the fill was not journaled";
    EXPECT_EQ(filled_row()->account, "DU1");
    EXPECT_FALSE(listed("7", "FILLED")) << "DU1's fill is listed while DU2 is current";
}

TEST_F(IbkrApp, RefreshListsTheCurrentAccountsOrdersAndJournalsEachUnderItsOwn) {
    connect_app();
    // One open order per account. The r press runs on another thread while this one answers the
    // requests it makes; afterwards only DU1's order is listed, but each is journaled under its
    // own account.
    open_orders = {{.order_id = 8, .account = "DU1", .client_id = client_id()},
                   {.order_id = 9, .account = "DU2", .client_id = client_id()}};
    // r asks for the account figures too, meanwhile.
    auto refresh = std::async(std::launch::async, [&] { f.ch(U'r'); });
    while (refresh.wait_for(0s) != std::future_status::ready)
        if (auto request = conn->read_frame(20ms); request && !request->empty()) answer(*request);
    refresh.get();
    EXPECT_EQ(f.app.status(), "Refreshed");
    EXPECT_TRUE(listed("8", "WORKING"));
    EXPECT_FALSE(listed("9", "WORKING")) << "DU2's order is listed while DU1 is current";

    const auto accounts_of = [&](const std::string& id) {
        std::set<std::string> accounts;
        for (const auto& row : journal_rows(home))
            if (row.order_id == id) accounts.insert(row.account);
        return accounts;
    };
    ASSERT_TRUE(
        turns_until([&] { return !accounts_of("8").empty() && !accounts_of("9").empty(); }));
    EXPECT_EQ(accounts_of("8"), std::set<std::string>{"DU1"});
    EXPECT_EQ(accounts_of("9"), std::set<std::string>{"DU2"});
}

// A poll period and reply wait of 300 ms make the connect give up on a silent positions request,
// and the status names that 0.3 s wait.
TEST_F(IbkrApp, ASilentPositionsRequestAtConnectIsSaidAndTheFirstPollFillsTheTable) {
    timing = {.poll_period = 300ms, .reply_wait = 300ms};
    connect_app({.silent_positions = true});
    EXPECT_EQ(f.app.status(),
              "Connected to ibkr — positions not fetched, press r: no reply to the positions "
              "request within 0.3 s");
    EXPECT_TRUE(f.app.state().positions.empty());

    // TWS answers the connect's request late, then each poll's: only the
    // polls' replies are taken.
    const int connect_request = std::stoi(requests_seen.front().at(2));
    conn->send(fake::position(connect_request, "DU1", 1, "LATE", "1", "1"));
    conn->send(fake::position_end(connect_request));
    positions = {fake::position(0, "DU1", 265598, "AAPL", "100", "150.5")};
    ASSERT_TRUE(turns_until([&] { return !f.app.state().positions.empty(); }));
    EXPECT_EQ(f.app.state().positions[0].symbol, "AAPL");
}

// Order ids collide across clients: ours keeps "100", another client's 100 is listed as "7:100",
// and orders entered in TWS, with id 0, are keyed by perm id. All four get their own row.
TEST_F(IbkrApp, OrdersOfOtherClientsAndOfTwsEachHaveTheirOwnRow) {
    timing.poll_period = 200ms;
    connect_app();
    const int me = client_id();
    const fake::StockOrder ours{
        .order_id = 100, .symbol = "AAPL", .account = "DU1", .client_id = me, .perm_id = 11};
    const fake::StockOrder other_client{.order_id = 100,
                                        .symbol = "NVDA",
                                        .action = "SELL",
                                        .account = "DU1",
                                        .client_id = 7,
                                        .perm_id = 12};
    const fake::StockOrder entered{
        .order_id = 0, .symbol = "MSFT", .account = "DU1", .perm_id = 13};
    fake::StockOrder entered_too = entered;
    entered_too.perm_id = 14;
    for (const auto& order : {other_client, ours, entered, entered_too})
        conn->send(fake::open_order(kVersion, order));
    conn->send(fake::order_status(ours, "Filled", "100", "0", "150"));
    conn->send(fake::order_status(entered_too, "Cancelled", "0", "100", "0"));
    ASSERT_TRUE(turns_until([&] {
        return listed("100", "FILLED") && listed("7:100", "WORKING") &&
               listed("perm 13", "WORKING") && listed("perm 14", "CANCELLED");
    })) << f.app.order_map().size()
        << " rows";
    EXPECT_EQ(f.app.order_map().size(), 4u);
    const auto journaled = [&](const std::string& id) {
        for (const auto& row : journal_rows(home))
            if (row.order_id == id) return true;
        return false;
    };
    ASSERT_TRUE(turns_until([&] { return journaled("7:100") && journaled("perm 14"); }));

    // x on another client's order sends nothing.
    f.inside.focus_orders() = true;
    // Highlights the other client's order so that x acts on it and must refuse.
    for (std::size_t i = 0; i < f.app.order_map().size(); ++i)
        if (f.app.order_map().row(i).orderId == "7:100") f.inside.orders_table().select(i);
    f.ch(U'x');
    EXPECT_THAT(f.app.status(),
                ::testing::HasSubstr("Order 7:100 was placed elsewhere — cancel it there"));
    // What the adapter sends meanwhile (its polls) is answered; a cancel would be among it.
    const auto until = std::chrono::steady_clock::now() + 1s;
    // For one second, each request is checked and answered; one with a leading "4" would be the
    // cancel.
    while (std::chrono::steady_clock::now() < until) {
        auto request = conn->read_frame(100ms);
        if (!request) continue;
        EXPECT_NE(request->front(), "4") << "a cancel went out";
        answer(*request);
    }
}

// The order goes straight to the broker. Frames are answered until the place request arrives, and
// its second field is the order id.
TEST_F(IbkrApp, ARejectedOrderIsListedJournaledAndSaid) {
    connect_app();
    ASSERT_TRUE(f.inside.broker()->place_order(
        {.account_id = "DU1", .symbol = "ZZZZ", .quantity = 1, .limit_price = 1.5}));
    std::optional<Fields> sent;
    while ((sent = conn->read_frame()) && sent->front() != "3") answer(*sent);
    ASSERT_TRUE(sent);
    const std::string id = sent->at(1);
    // An error with code 200 on that id rejects the order: it is listed, reported with TWS's text
    // and journaled as REJECTED.
    conn->send(fake::error_message(std::stoi(id), 200,
                                   "No security definition has been found for the request"));
    ASSERT_TRUE(turns_until([&] { return listed(id, "REJECTED"); }));
    EXPECT_EQ(f.app.status(),
              "Order " + id + " rejected: No security definition has been found for the request");
    ASSERT_TRUE(turns_until([&] {
        for (const auto& row : journal_rows(home))
            if (row.order_id == id && row.status == "REJECTED") return true;
        return false;
    }));
}

// The link-lost notice swaps CONNECTED for a white-on-red LINK LOST, and the restored notice
// brings CONNECTED back. Once the stream itself ends, the header shows STREAM ENDED instead of
// LINK LOST.
TEST_F(IbkrApp, LinkNoticesShowInTheHeaderBelowAnEndedStream) {
    // The poll thread notices the lost connection within one poll period.
    timing.poll_period = 200ms;
    connect_app();
    EXPECT_NE(header().find(" CONNECTED "), std::string::npos) << header();
    const std::string lost = "Connectivity between IB and Trader Workstation has been lost.";
    conn->send(fake::error_message(-1, 1100, lost));
    ASSERT_TRUE(turns_until([&] { return f.app.link_lost(); }));
    EXPECT_EQ(f.app.status(), lost);
    const term::Buffer lost_frame = render(f.app, 120, 24);
    EXPECT_EQ(row_text(lost_frame, 0).find(" CONNECTED "), std::string::npos);
    EXPECT_EQ(style_of(lost_frame, 0, "LINK LOST", -1),
              term::on(term::Color::White, term::Color::Red, true));

    const std::string kept =
        "Connectivity between IB and Trader Workstation has been restored - data maintained.";
    conn->send(fake::error_message(-1, 1102, kept));
    ASSERT_TRUE(turns_until([&] { return !f.app.link_lost(); }));
    EXPECT_EQ(f.app.status(), kept);
    EXPECT_NE(header().find(" CONNECTED "), std::string::npos) << header();

    conn->send(fake::error_message(-1, 2110, "Connectivity between TWS and server is broken."));
    ASSERT_TRUE(turns_until([&] { return f.app.link_lost(); }));
    // The socket is closed while the link is marked lost, so the header must show the ended stream
    // over the lost link.
    conn->close();
    ASSERT_TRUE(turns_until([&] { return f.app.stream_ended(); }));
    EXPECT_NE(header().find(" STREAM ENDED "), std::string::npos) << header();
    EXPECT_EQ(header().find("LINK LOST"), std::string::npos) << header();
}

}  // namespace
}  // namespace ostrelin::testing
