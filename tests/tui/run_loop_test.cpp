// One run-loop turn without a terminal: connect results, the update drain
// with its journal feed, selections, the active symbol, disconnect, and the
// order map.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "log_sink.hpp"
#include "orders/order_window.hpp"
#include "support/eventually.hpp"
#include "tui/draw_fixture.hpp"
#include "tui/recording_broker.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono_literals;

// Polls the connect channel until the worker's result has been taken.
void await_connect(tui::App& app) {
    eventually(
        [&] {
            if (app.connecting()) app.poll_connect();
            return !app.connecting();
        },
        30s);
    ASSERT_FALSE(app.connecting());
}

// Each test gets its own HOME, named from the gtest temp directory, the process id and the test
// name. The orders database that journal_rows reads, home/.local/share/ostrelin/orders.db,
// therefore never holds rows from another test.
class RunLoop : public ::testing::Test {
protected:
    // One home per test: a journal thread of an earlier test may still be
    // closing its database, and SQLite removes the WAL by name when it does.
    std::filesystem::path home = std::filesystem::path(::testing::TempDir()) /
                                 ("run_loop_home_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    AppFixture f{false};
    // This is the sending end of the stream channel the fake starter made on the last connect.
    // Tests push BrokerUpdates through it. Calling reset() or assigning {} is how they end the
    // stream, which the App then reports through stream_ended().
    Sender<BrokerUpdate> updates;
    // Counts calls to the stream starter, so a test can check that one connect starts the stream
    // exactly once.
    int stream_starts = 0;

    // Leftovers of an earlier run are removed before HOME is overwritten (setenv with 1). The
    // App's journal then creates its database inside this test's directory.
    void SetUp() override {
        std::filesystem::remove_all(home);
        ::setenv("HOME", home.c_str(), 1);
    }
    // The journal thread of a connection still open writes into home until it is stopped.
    void TearDown() override {
        // Disconnect first, then wait up to 30s for the journal thread to close its database. Only
        // then is the directory removed, so the thread is no longer writing into it.
        f.app.disconnect();
        f.app.wait_for_journal(30s);
        std::filesystem::remove_all(home);
    }

    // Connectors whose dxtrade connect yields `broker` with a working stream.
    void use_fake_connect(bool stream_fails = false) {
        // The lambda captures this, so every stream the App starts writes into this fixture's
        // updates and stream_starts. With stream_fails the connect itself succeeds and only the
        // start fails, with a WebSocket error.
        f.inside.connectors().dxtrade = [this, stream_fails](const Config&,
                                                             std::stop_token) -> Result<Connected> {
            // The connector's State lists one account, A1, and names no current account.
            State state;
            state.accounts = {account("A1", true)};
            StreamStarter starter = [this, stream_fails]() -> Result<StreamStart> {
                ++stream_starts;
                if (stream_fails) return fail(Error::websocket("closed"));
                auto [tx, rx] = make_channel<BrokerUpdate>();
                updates = std::move(tx);
                return StreamStart{std::move(rx), JoinHandle{}};
            };
            return Connected{std::move(state), f.broker, std::move(starter)};
        };
        // The other connector always fails with a config error. A test that sets the broker type
        // to Ibkr can then see from the status which connector was called.
        f.inside.connectors().ibkr = [](const Config&, std::stop_token) -> Result<Connected> {
            return fail(Error::config("ibkr chosen"));
        };
    }

    // Connects and places one order per id through Order Entry, each reply
    // giving its id.
    void connect_and_place(const std::vector<std::string>& ids) {
        use_fake_connect();
        // Live trading is allowed before the connect. The current account is set after it, because
        // the connect installs the connector's State, which names none.
        f.inside.config().account.allow_live = true;
        f.ch(U'c');
        await_connect(f.app);
        f.inside.state().current_account = account("A1", true);
        for (const std::string& id : ids) {
            // Each placement gets a reply carrying its own id. That is the id the App then waits
            // to see in an order update before the journal can finish.
            f.broker->place_reply = PlacedOrder{.reply = "placed " + id, .order_id = id};
            // b opens Order Entry. Three fields are filled with Tab between them and Enter sends.
            // Esc closes the form before the next placement.
            f.ch(U'b');
            f.type("AAPL");
            f.named(term::KeyKind::Tab);
            f.type("1");
            f.named(term::KeyKind::Tab);
            f.type("10");
            f.named(term::KeyKind::Enter);
            // The form's message is "Sent: " followed by the broker's reply text, for example
            // "Sent: placed P1".
            ASSERT_EQ(f.app.order_form().message, "Sent: placed " + id);
            f.named(term::KeyKind::Esc);
        }
    }

    // An order's update as the server pushes it, known by `id`: its orderId
    // or, when `chained`, its orderChainId beside an orderId of its own.
    static update::Orders pushed(const std::string& id, bool chained = false) {
        // In the chained form the orderId is "server-" plus the id and the placed id sits in
        // orderChainId. The App must match a placed id against either field to stop waiting for
        // it.
        Order o = order(chained ? "server-" + id : id, "WORKING");
        if (chained) o.orderChainId = id;
        o.version = 1;
        return {"A1", {o}};
    }

    // The App writes this suffix after a comma-separated list of order ids, for example "Orders
    // P1, P3" followed by this text. It appears both in the status and in the log at the journal
    // wait.
    static constexpr std::string_view kUnjournaled =
        " were placed but their updates had not arrived — not journaled; check them at the broker";

    // Opens the database read-only and counts the rows of the orders table. It returns -1 when the
    // file cannot be opened or the query fails. sqlite3_close is still called on a failed open,
    // because SQLite may hand back a handle even then.
    std::int64_t journal_rows() {
        sqlite3* db = nullptr;
        const std::string path = (home / ".local/share/ostrelin/orders.db").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return -1;
        }
        sqlite3_stmt* stmt = nullptr;
        std::int64_t rows = -1;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM orders", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            rows = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }
};

TEST_F(RunLoop, ConnectKeepsBrokerStartsStreamAndJournal) {
    use_fake_connect();
    // Ctrl+c starts the connect just as plain c does. The plain c that follows, while the worker
    // still runs, is refused and only changes the status.
    f.ch(U'c', term::kCtrl);
    EXPECT_EQ(f.app.status(), "Connecting to dxTrade…");
    f.ch(U'c');
    EXPECT_EQ(f.app.status(), "Already connected — press d to disconnect");
    await_connect(f.app);
    EXPECT_EQ(f.app.status(), "Connected to dxtrade");
    // After the result is taken, the App holds the exact broker the connector returned, has a
    // stream and a journal open, and has dropped the connect channel.
    EXPECT_EQ(f.inside.broker(), f.broker);
    EXPECT_EQ(f.app.broker_name(), "dxtrade");
    EXPECT_EQ(f.app.state().accounts.size(), 1u);
    EXPECT_TRUE(f.inside.has_stream());
    EXPECT_TRUE(f.inside.has_journal());
    EXPECT_FALSE(f.inside.has_connect_channel());
    EXPECT_EQ(stream_starts, 1);
}

TEST_F(RunLoop, ConnectErrorsAndIbkrChoice) {
    use_fake_connect();
    // Setting the broker type alone routes the connect to the other connector. Its config error
    // reaches the status as "Connection failed: " plus the error text. No journal is opened for a
    // connect that failed.
    f.inside.config().broker.broker_type = BrokerType::Ibkr;
    f.ch(U'c');
    EXPECT_EQ(f.app.status(), "Connecting to IBKR…");
    await_connect(f.app);
    EXPECT_EQ(f.app.status(), "Connection failed: config error: ibkr chosen");
    EXPECT_FALSE(f.app.connected());
    EXPECT_FALSE(f.inside.has_journal());
}

TEST_F(RunLoop, WorkerThatDiesShowsConnectionThreadDied) {
    // The worker throws instead of returning a Result. The App shows a fixed status and drops the
    // channel, so no later poll looks for a result.
    f.inside.connectors().dxtrade = [](const Config&, std::stop_token) -> Result<Connected> {
        throw std::runtime_error("invariant broken");
    };
    f.ch(U'c');
    await_connect(f.app);
    EXPECT_EQ(f.app.status(), "Connection thread died");
    EXPECT_FALSE(f.inside.has_connect_channel());
}

TEST_F(RunLoop, StreamFailureKeepsStateDropsBrokerStartsJournal) {
    // The connect succeeds but starting the stream fails. The accounts the connector listed stay
    // and the journal still opens, but the broker is dropped: a refresh with r then only says "Not
    // connected".
    use_fake_connect(true);
    f.ch(U'c');
    await_connect(f.app);
    EXPECT_EQ(f.app.status(), "Stream failed: WebSocket error: closed");
    EXPECT_FALSE(f.app.connected());
    EXPECT_EQ(f.app.state().accounts.size(), 1u);
    EXPECT_TRUE(f.inside.has_journal());
    f.ch(U'r');
    EXPECT_EQ(f.app.status(), "Not connected");
}

// Without d between them, a connect after a failed stream start is still a
// new connection: nothing the last one listed or selected stays.
TEST_F(RunLoop, ANewConnectionListsNothingOfTheLastOne) {
    use_fake_connect(true);
    f.ch(U'c');
    await_connect(f.app);
    // Everything planted here belongs to the first connection. The second connect, with a working
    // stream, must clear the map, the selection and the active symbol even though no d came in
    // between.
    f.inside.order_map() = {{"OLD", order("OLD")}};
    f.inside.orders_table().select(0);
    f.inside.active_symbol() = "AAPL";
    use_fake_connect();
    f.ch(U'c');
    await_connect(f.app);
    ASSERT_TRUE(f.app.connected());
    EXPECT_TRUE(f.app.order_map().empty());
    EXPECT_FALSE(f.app.orders_table().selected);
    EXPECT_FALSE(f.app.active_symbol());
}

TEST_F(RunLoop, DisconnectWhileConnectingDropsTheLateResult) {
    // The worker blocks on this future, so the connect is still in flight when d is pressed.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Held by the App's connectors and by the worker's copy until it ends.
    auto sentinel = std::make_shared<int>(0);
    f.inside.connectors().dxtrade = [released, sentinel, broker = f.broker](
                                        const Config&, std::stop_token) -> Result<Connected> {
        released.wait();
        // The result would fail at stream start in any case. The test checks that it is never
        // taken at all.
        return Connected{State{}, broker, [] { return Result<StreamStart>(fail(Error::io("x"))); }};
    };
    f.ch(U'c');
    // d while connecting gives up the pending connect at once. It does not wait for the blocked
    // worker.
    f.ch(U'd');
    EXPECT_FALSE(f.app.connecting());
    EXPECT_EQ(f.app.status(), "Disconnected");
    // Letting the worker go makes it deliver its result into the channel the App already gave up.
    release.set_value();
    // The sentinel's count is 3 while the worker still holds its copy of the lambda: this scope,
    // the App's connectors and the worker. It falls to 2 once the worker has ended.
    eventually([&] { return sentinel.use_count() <= 2; }, 30s);
    EXPECT_EQ(sentinel.use_count(), 2);
    // A poll after the late result changes nothing, and the broker it carried is never used, not
    // even for a disconnect call.
    f.app.poll_connect();
    EXPECT_EQ(f.app.status(), "Disconnected");
    EXPECT_TRUE(f.broker->calls.empty());
}

TEST_F(RunLoop, DrainJournalsNonEmptyOrdersAndQuitWaitKeepsTheLastBatch) {
    use_fake_connect();
    f.ch(U'c');
    await_connect(f.app);
    Order o = order("O1");
    o.version = 1;
    // An empty orders message, one with an empty account name but one order, and a tick. Only the
    // message with an order adds anything: the map gets O1 and the journal gets one row.
    updates.send(update::Orders{"A1", {}});
    updates.send(update::Orders{"", {o}});
    updates.send(update::Tick{});
    f.app.drain_updates();
    f.app.sync_orders();
    EXPECT_EQ(f.app.order_map().size(), 1u);
    f.app.disconnect();
    f.app.wait_for_journal(30s);
    EXPECT_EQ(journal_rows(), 1);
    // The only call the broker sees is the one disconnect.
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"disconnect"}));
}

TEST_F(RunLoop, EveryOrdersMessageOfTheReplayAndOfOneDrainReachesTheMap) {
    f.inside.connectors().dxtrade = [this](const Config&, std::stop_token) -> Result<Connected> {
        State state;
        // Five orders are already in the connector's State before any stream message. The accounts
        // update between them makes A1 current.
        state.apply(update::Orders{"A1", {order("B1")}});
        state.apply(update::Orders{"A1", {order("B2")}});
        update::Accounts accounts{{account("A1", true)}, account("A1", true)};
        state.apply(std::move(accounts));
        state.apply(update::Orders{"A1", {order("R1"), order("R2")}});
        state.apply(update::Orders{"A1", {order("R3")}});
        StreamStarter starter = [this]() -> Result<StreamStart> {
            auto [tx, rx] = make_channel<BrokerUpdate>();
            updates = std::move(tx);
            return StreamStart{std::move(rx), JoinHandle{}};
        };
        return Connected{std::move(state), f.broker, std::move(starter)};
    };
    f.ch(U'c');
    await_connect(f.app);
    f.app.drain_updates();
    f.app.sync_orders();
    // Orders from the connector's State reach the map on the first drain, with no stream message
    // needed.
    for (const char* id : {"B1", "B2", "R1", "R2", "R3"})
        EXPECT_TRUE(f.app.order_map().contains(id)) << id;
    for (int i = 0; i < 200; ++i)
        updates.send(update::Orders{"A1", {order("S" + std::to_string(i))}});
    // An hour's budget, so this single drain takes all 200 queued messages. The map then holds 5 +
    // 200 = 205 entries.
    f.app.drain_updates(1h);
    f.app.sync_orders();
    EXPECT_EQ(f.app.order_map().size(), 205u);
    f.app.disconnect();
    f.app.wait_for_journal(30s);
    EXPECT_EQ(journal_rows(), 200) << "the journal still takes the drained updates only";
}

// A turn whose drain runs out of time leaves the rest queued: later turns
// take it in order, each order update still goes to the journal, and the
// closed channel shows only once the backlog is gone.
TEST_F(RunLoop, ADrainOutOfTimeLeavesTheRestForLaterTurnsAndDropsNothing) {
    use_fake_connect();
    f.ch(U'c');
    await_connect(f.app);
    for (int i = 0; i < 3; ++i) {
        Order o = order("F" + std::to_string(i));
        o.version = 1;
        updates.send(update::Orders{"", {o}});
    }
    // The channel is closed with three messages still queued. Its end must not show before they
    // have all been taken.
    updates.reset();
    for (std::size_t turn = 1; turn <= 3; ++turn) {
        // A zero budget still takes one message per turn, as the map growing by exactly one each
        // turn shows. Three turns take three messages, and only the fourth sees the closed
        // channel.
        f.app.drain_updates(0ms);
        EXPECT_EQ(f.app.order_map().size(), turn);
        EXPECT_FALSE(f.app.stream_ended()) << "turn " << turn;
    }
    f.app.drain_updates(0ms);
    EXPECT_TRUE(f.app.stream_ended());
    f.app.disconnect();
    f.app.wait_for_journal(30s);
    // Orders merged over several turns still reach the journal, one row each.
    EXPECT_EQ(journal_rows(), 3);
}

// A message too big to merge in one turn is merged over several, oldest
// order first: what waits is neither lost nor overtaken by a later copy, and
// what waited for an account no longer current is never listed.
TEST(Drain, AMessageMergedOverSeveralTurnsKeepsItsOrderAndItsAccount) {
    AppFixture f;
    // No connect here: the stream's receiving end is handed straight to the App, and the test
    // keeps the sender.
    auto [updates, rx] = make_channel<BrokerUpdate>();
    f.inside.set_stream(std::move(rx));
    f.inside.state().accounts = {account("A1", true), account("B2", true)};
    f.inside.state().current_account = account("A1", true);
    std::vector<Order> day;
    for (int i = 0; i < 5; ++i)
        day.push_back(order("O" + std::to_string(i), "WORKING",
                            "2026-03-02T10:00:0" + std::to_string(i) + "Z"));
    // Five orders whose times rise with their index, then a later FILLED copy of O1 in a separate
    // message. The first message is too big to merge in one zero-budget turn.
    updates.send(update::Orders{"A1", day});
    updates.send(update::Orders{"A1", {order("O1", "FILLED", "2026-03-02T10:00:01Z")}});
    f.app.drain_updates(0ms);
    EXPECT_LT(f.app.order_map().size(), 5u) << "the rest waits for the next turn";
    // The cap of ten turns keeps the loop finite if order_arrivals never empties. Each turn must
    // shrink the waiting count.
    for (int turn = 1; turn < 10 && !f.app.state().order_arrivals.empty(); ++turn) {
        const std::size_t waiting = f.app.state().order_arrivals.size();
        f.app.drain_updates(0ms);
        EXPECT_LT(f.app.state().order_arrivals.size(), waiting) << "turn " << turn;
    }
    ASSERT_EQ(f.app.order_map().size(), 5u);
    EXPECT_EQ(f.app.order_map().at("O1").status, "FILLED") << "the later copy still wins";
    // O4 has the latest time, so it is row 0. The map is sorted newest first.
    EXPECT_EQ(f.app.order_map().row_key(0), "O4");
    // The address check shows that the map entry is the very object the state holds, not a copy of
    // it.
    EXPECT_EQ(&f.app.order_map().at("O1"), f.app.state().orders[0].get())
        << "the map holds the state's own copy";

    // Orders for A1, then a switch to B2, then Y1 for B2. After the turns only Y1 is listed, so
    // nothing of A1, whether already merged or still waiting, survives the switch.
    updates.send(update::Orders{"A1", {order("X1"), order("X2"), order("X3")}});
    update::Accounts switched{{account("A1", true), account("B2", true)}, account("B2", true)};
    updates.send(std::move(switched));
    updates.send(update::Orders{"B2", {order("Y1")}});
    for (int turn = 0; turn < 10; ++turn) f.app.drain_updates(0ms);
    EXPECT_EQ(f.app.order_map().size(), 1u);
    EXPECT_TRUE(f.app.order_map().contains("Y1"));
}

TEST_F(RunLoop, DisconnectResetsConnectionButKeepsSettings) {
    // The connection state is set by hand here, with no connect. disconnect must clear what
    // belongs to a connection but keep the focus and the account index, which count as settings.
    f.inside.set_broker(f.broker);
    f.inside.focus_orders() = true;
    f.inside.account_index() = 2;
    f.inside.order_map() = {{"O", order("O")}};
    f.inside.orders_table().select(0);
    f.inside.active_symbol() = "X";
    f.inside.mode() = tui::Mode::OrderEntry;
    f.inside.order_form().symbol = "X";
    f.app.disconnect();
    EXPECT_FALSE(f.app.connected());
    EXPECT_TRUE(f.app.order_map().empty());
    EXPECT_FALSE(f.app.orders_table().selected);
    EXPECT_FALSE(f.app.active_symbol());
    EXPECT_EQ(f.app.order_form(), tui::OrderForm{});
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    EXPECT_TRUE(f.app.focus_orders());
    EXPECT_EQ(f.app.account_index(), 2u);
    EXPECT_EQ(f.app.status(), "Disconnected");
}

// A selected row beyond the rows is gone: nothing is selected, so no row
// that took its place is acted on.
TEST(Selections, RowsThatDoNotExistAreNotSelected) {
    AppFixture f;
    f.inside.state().positions = {position("A", 1), position("B", 1)};
    // Two positions, so row 5 does not exist. The orders table selects row 0 of an empty map and
    // scrolls by 3.
    f.inside.positions_table().select(5);
    f.inside.orders_table().select(0);
    f.inside.orders_table().offset = 3;
    f.inside.state().accounts = {account("A1", true)};
    f.inside.account_index() = 4;
    f.app.clamp_selections();
    EXPECT_FALSE(f.app.positions_table().selected);
    EXPECT_FALSE(f.app.orders_table().selected);
    EXPECT_EQ(f.app.orders_table().offset, 0u);
    // An account index beyond the list falls back to 0 rather than being left unset.
    EXPECT_EQ(f.app.account_index(), 0u);
}

TEST(ActiveSymbol, FollowsTheSelectedRowAndSubscribesOnce) {
    AppFixture f;
    f.inside.state().positions = {position("AAPL", 1), Position{}};
    f.inside.positions_table().select(0);
    // The second call sees the same symbol and sends no second subscription, so the broker records
    // exactly one call.
    f.app.follow_active_symbol();
    f.app.follow_active_symbol();
    EXPECT_EQ(f.app.active_symbol(), "AAPL");
    EXPECT_EQ(f.broker->calls, (std::vector<std::string>{"subscribe_quotes(AAPL)"}));
    f.inside.positions_table().select(1);  // no symbol: kept
    f.app.follow_active_symbol();
    EXPECT_EQ(f.app.active_symbol(), "AAPL");
    Order o = order("O1");
    o.instrument = "MSFT";
    f.inside.order_map() = {{"O1", o}};
    // With the focus on orders, the symbol comes from the selected order's instrument instead of
    // the positions table.
    f.inside.focus_orders() = true;
    f.inside.orders_table().select(0);
    // The subscription fails, yet the active symbol still moves to MSFT.
    f.broker->subscribe_reply = fail(Error::http("ignored"));
    f.app.follow_active_symbol();
    EXPECT_EQ(f.app.active_symbol(), "MSFT");
}

TEST(OrderMap, KeysByChainIdElseOrderIdAndSkipsEmptyKeys) {
    AppFixture f;
    Order chained = order("O1");
    chained.orderChainId = "C1";
    Order empty_chain = order("O2");
    // A chain id set to an empty string gives an empty key. The order is skipped rather than keyed
    // by its orderId, which is why O2 is absent. Order{} is skipped the same way.
    empty_chain.orderChainId = "";
    Order first = order("O3", "WORKING");
    // Two copies of O3 in one message: the later one, FILLED, is the one kept.
    Order later = order("O3", "FILLED");
    f.inside.state().apply(update::Orders{"A1", {chained, empty_chain, first, later, Order{}}});
    f.app.sync_orders();
    EXPECT_EQ(f.app.order_map().size(), 2u);
    EXPECT_TRUE(f.app.order_map().contains("C1"));
    EXPECT_EQ(f.app.order_map().at("O3").status, "FILLED");
    // An orders message with no orders leaves the map as it was.
    f.inside.state().apply(update::Orders{"A1", {}});
    f.app.sync_orders();
    EXPECT_EQ(f.app.order_map().size(), 2u);
}

TEST(OrderMap, SortedNewestFirstWithTimelessLast) {
    AppFixture f;
    Order issued = order("B");
    issued.issueTime = "2026-03-02T09:30:00Z";
    // A carries a time later than B's issueTime, and C carries none. The sort gives A, then B,
    // then C, with the timeless order last.
    f.inside.order_map() = {
        {"C", order("C")}, {"B", issued}, {"A", order("A", {}, "2026-03-02T14:00:00Z")}};
    const auto sorted = f.app.sorted_orders();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].orderId, "A");
    EXPECT_EQ(sorted[1].orderId, "B");
    EXPECT_EQ(sorted[2].orderId, "C");
}

TEST_F(RunLoop, UpdatesStillQueuedAtDisconnectReachTheJournal) {
    use_fake_connect();
    f.ch(U'c');
    await_connect(f.app);
    // Five messages are queued and never drained by the test itself. The journal still gets all
    // five rows, so disconnect hands over what is queued.
    for (int i = 0; i < 5; ++i) {
        Order o = order("Q" + std::to_string(i));
        o.version = 1;
        updates.send(update::Orders{"A1", {o}});
    }
    f.app.disconnect();
    f.app.wait_for_journal(30s);
    EXPECT_EQ(journal_rows(), 5);
}

TEST_F(RunLoop, AJournalThatCannotOpenIsShownOnceWithItsCauseFirst) {
    std::filesystem::create_directories(home / ".local");
    // A regular file named share sits where a directory is needed, so the journal cannot create
    // its path. The status then names the OS error first and the path after it.
    std::ofstream(home / ".local" / "share") << "a file where a folder should be";
    use_fake_connect();
    f.ch(U'c');
    await_connect(f.app);
    const std::string expected = "Orders are not being recorded — journal: Not a directory (" +
                                 (home / ".local/share/ostrelin/orders.db").string() + ")";
    // The journal thread reports its error on its own time. Each try calls report_journal_error to
    // move any reported error into the status, until the expected text shows up.
    eventually(
        [&] {
            if (f.app.status() == expected) return true;
            f.app.report_journal_error();
            return f.app.status() == expected;
        },
        30s);
    EXPECT_EQ(f.app.status(), expected);
    EXPECT_TRUE(f.app.journal_off());
    // After the status has moved on, a second report does not bring the error back. It is shown
    // once, while journal_off stays true.
    f.inside.status() = "later";
    f.app.report_journal_error();
    EXPECT_EQ(f.app.status(), "later");
    EXPECT_TRUE(f.app.journal_off()) << "the mark stays while nothing is written";
    // Trading goes on: the broker is still held.
    EXPECT_TRUE(f.app.connected());
}

// A1 with an AAPL position and a working order, quoted, the position highlighted.
struct TradingTurns : Turns {
    TradingTurns() {
        f.inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        updates.send(update::PriceUpdate{Quote{.ask = 190.0, .symbol = "AAPL"}});
        positions({position("AAPL", 5)});
        orders({order("O1", "WORKING")});
        turn();
        // The position is selected only after the first turn has taken it in, and the second turn
        // follows that selection.
        f.inside.positions_table().select(0);
        turn();
    }
};

// name becomes the test's suffix. last is sent just before the stream is closed, and status is
// what must show after the turn that ends the stream and after the turn that follows.
struct EndingCase {
    const char* name;
    // Keys and turns before the stream's last updates and its end.
    std::function<void(TradingTurns&)> before;
    std::vector<BrokerUpdate> last;
    std::string status;
};

class StreamEndAfterAnOutcome : public ::testing::TestWithParam<EndingCase> {};

// An order in flight when the stream ended is live at the server but never
// listed: its outcome must stay in sight, not give way to the words that
// refuse the next order.
TEST_P(StreamEndAfterAnOutcome, KeepsAnOutcomeOfThisTurnInSight) {
    // The case's keys run first, then its last updates are sent and the channel is closed. One
    // turn then sees the stream end.
    const EndingCase& c = GetParam();
    TradingTurns t;
    c.before(t);
    for (const BrokerUpdate& update : c.last) t.updates.send(update);
    t.updates.reset();
    t.turn();
    EXPECT_TRUE(t.f.app.stream_ended());
    EXPECT_EQ(t.f.app.status(), c.status);
    t.turn();
    EXPECT_EQ(t.f.app.status(), c.status) << "a later turn leaves it alone";
}

// kEnded shows when nothing from the ending turn needs to stay. kKept is appended to an outcome of
// that turn, and kTooBig is a reason the stream gives for its own end.
const std::string kEnded = "Stream ended — press d, then c to connect again";
const std::string kKept = " — stream ended; the table will not follow until you connect again";
const std::string kTooBig =
    "Stream ended: a message over the 64 MiB limit — press d, then c to connect again";

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamEndAfterAnOutcome,
    ::testing::Values(
        EndingCase{"OrderThisTurn",
                   [](TradingTurns& t) { t.f.ch(U'g'); },
                   {},
                   "Buy AAPL ×1 @ 190.00 → ok-1" + kKept},
        EndingCase{"OrderErrorThisTurn",
                   [](TradingTurns& t) {
                       // A failed placement is also an outcome, so its error stays in sight with
                       // kKept appended.
                       t.f.broker->place_reply = fail(Error::http("timed out"));
                       t.f.ch(U'g');
                   },
                   {},
                   "Buy error: HTTP error: timed out" + kKept},
        EndingCase{
            "CloseThisTurn", [](TradingTurns& t) { t.f.ch(U'x'); }, {}, "Closing AAPL" + kKept},
        EndingCase{"CancelThisTurn",
                   [](TradingTurns& t) {
                       // Tab moves the focus to the orders table, so x cancels the selected order
                       // instead of closing the position.
                       t.f.named(term::KeyKind::Tab);
                       t.f.ch(U'x');
                   },
                   {},
                   "Cancelling O1" + kKept},
        EndingCase{"OrderThenTheStreamsOwnReason",
                   [](TradingTurns& t) { t.f.ch(U'g'); },
                   {update::Notice{kTooBig}},
                   "Buy AAPL ×1 @ 190.00 → ok-1" + kKept},
        EndingCase{"RejectionPushedLast",
                   [](TradingTurns&) {},
                   {update::OrderRejection{{"ORD-9", "AAPL", "no shares to borrow"}}},
                   "Order rejected: AAPL: no shares to borrow" + kKept},
        EndingCase{"OrderEntrySentThenTheAccountChanged",
                   [](TradingTurns& t) {
                       // A2 is added so the pushed AccountSwitched has somewhere to go. The
                       // entry's "Sent" result is kept inside the switch's status.
                       t.f.inside.state().accounts.push_back(account("A2", true));
                       t.f.ch(U'b');
                       t.f.type("5");
                       t.f.named(term::KeyKind::Enter);
                   },
                   {update::AccountSwitched{"A2"}},
                   "Now on A2 — the order entry was closed (on A1: Sent: ok-1)" + kKept},
        EndingCase{"OrderBeforeTheLastTurn",
                   [](TradingTurns& t) {
                       // The extra turn makes the order's outcome one turn old, so the stream's
                       // end shows plain kEnded.
                       t.f.ch(U'g');
                       t.turn();
                   },
                   {},
                   kEnded},
        EndingCase{"RefreshThisTurn", [](TradingTurns& t) { t.f.ch(U'r'); }, {}, kEnded},
        EndingCase{"RefusalThisTurn",
                   [](TradingTurns& t) {
                       // Without quotes, g is refused. A refusal is not an outcome that stays, so
                       // kEnded shows.
                       t.f.inside.state().quotes.clear();
                       t.f.ch(U'g');
                   },
                   {},
                   kEnded},
        EndingCase{
            "TheStreamsOwnReason", [](TradingTurns&) {}, {update::Notice{kTooBig}}, kTooBig}),
    [](const auto& info) { return std::string(info.param.name); });

// A rejection the server pushes is the order's outcome: the status says it,
// and the server's text cannot drive the terminal from the status line.
TEST(PushedRejection, SetsTheStatusWithTheServersReason) {
    TradingTurns t;
    t.f.ch(U'g');
    // The reason carries an escape byte. The status keeps the text as given, and the check is on
    // the drawn screen.
    t.updates.send(update::OrderRejection{{"ORD-9", "AAPL", "no\x1b[2J shares"}});
    t.turn();
    EXPECT_EQ(t.f.app.status(), "Order rejected: AAPL: no\x1b[2J shares");
    // At a height of 30 the footer is row 29. The rendered footer must show the text without any
    // escape byte.
    const term::Buffer screen = render(t.f.app, 120, 30);
    const std::string footer = row_text(screen, 29);
    EXPECT_NE(footer.find("Order rejected: AAPL: no"), std::string::npos) << footer;
    EXPECT_EQ(footer.find('\x1b'), std::string::npos) << footer;
}

// The server pushes an order's first update well after its reply, past the
// short quiet window that ends the wait for other updates: quit still keeps
// the stream open for it, so the journal has every order placed.
TEST_F(RunLoop, QuitWaitsForTheFirstUpdateOfEveryPlacedOrder) {
    connect_and_place({"P1", "P2"});
    // The thread sends both updates 400ms later, after disconnect has returned. P2 is sent in its
    // chained form. The jthread joins when it leaves scope.
    std::jthread server([this] {
        std::this_thread::sleep_for(400ms);
        updates.send(pushed("P1"));
        updates.send(pushed("P2", true));
    });
    // Calling disconnect directly returns at once with "Disconnected". The wait for placed orders
    // happens inside wait_for_journal, which keeps the stream open.
    f.app.disconnect();
    EXPECT_EQ(f.app.status(), "Disconnected");
    RecordingSink log;
    f.app.wait_for_journal(30s, log);
    EXPECT_EQ(journal_rows(), 2);
    EXPECT_EQ(log.text(), "");
}

// Orders whose update never comes within the bound are named, in the status
// and after quit; an order whose reply gave no id is not waited for.
TEST_F(RunLoop, PlacedOrdersWhoseUpdateNeverCameAreNamed) {
    // The wait for updates is bounded at 300ms. The fourth placement's reply has no id, so the App
    // never waits for it.
    f.inside.order_update_wait() = 300ms;
    connect_and_place({"P1", "P2", "P3"});
    f.broker->place_reply = PlacedOrder{.reply = "no id", .order_id = std::nullopt};
    f.ch(U'b');
    f.type("AAPL");
    f.named(term::KeyKind::Tab);
    f.type("1");
    f.named(term::KeyKind::Enter);
    f.named(term::KeyKind::Esc);
    // Only P2 arrives. P1 and P3 are named, and the journal gets the one row.
    updates.send(pushed("P2"));
    f.app.disconnect();
    EXPECT_EQ(f.app.status(), "Orders P1, P3" + std::string(kUnjournaled));
    RecordingSink log;
    f.app.wait_for_journal(30s, log);
    EXPECT_EQ(log.text(), "Orders P1, P3" + std::string(kUnjournaled) + "\n");
    EXPECT_EQ(journal_rows(), 1);
}

// d keeps the screen alive while it waits: the turns go on, the status
// counts down, only q acts, and the connection ends once every update came.
TEST_F(RunLoop, DisconnectWaitsForPlacedOrdersWhileTheTurnsGoOn) {
    connect_and_place({"P1", "P2"});
    // The d key does not end the connection. It starts a wait that counts the placed orders still
    // without an update.
    f.ch(U'd');
    EXPECT_TRUE(f.app.disconnecting());
    EXPECT_TRUE(f.app.connected());
    EXPECT_EQ(f.app.status(), "Disconnecting — waiting for 2 order updates");
    // During the wait b and d do nothing: the mode and the status stay as they were.
    f.ch(U'b');
    f.ch(U'd');
    EXPECT_EQ(f.app.mode(), tui::Mode::Normal);
    EXPECT_EQ(f.app.status(), "Disconnecting — waiting for 2 order updates");

    // Every update that arrives lowers the count once the turn's drain and poll_disconnect have
    // run.
    updates.send(pushed("P2", true));
    f.app.drain_updates();
    f.app.poll_disconnect();
    EXPECT_EQ(f.app.status(), "Disconnecting — waiting for 1 order updates");
    EXPECT_TRUE(f.app.connected());

    // The last missing update ends the wait, and the connection closes on that same poll.
    updates.send(pushed("P1"));
    f.app.drain_updates();
    f.app.poll_disconnect();
    EXPECT_FALSE(f.app.disconnecting());
    EXPECT_FALSE(f.app.connected());
    EXPECT_EQ(f.app.status(), "Disconnected");
    RecordingSink log;
    f.app.wait_for_journal(30s, log);
    EXPECT_EQ(journal_rows(), 2);
    EXPECT_EQ(log.text(), "");
}

TEST_F(RunLoop, QuitDuringTheDisconnectWaitQuits) {
    connect_and_place({"P1"});
    f.ch(U'd');
    ASSERT_TRUE(f.app.disconnecting());
    // The true that ch returns for q is what this test takes as quitting.
    EXPECT_TRUE(f.ch(U'q'));
}

// The wait ends at its bound, or at once when the stream ends: nothing more
// can come then.
TEST_F(RunLoop, DisconnectStopsWaitingAtItsBoundOrTheStreamsEnd) {
    // Both rounds share one fixture and one journal, so the second round connects again after the
    // first has ended.
    for (const bool stream_ends : {false, true}) {
        SCOPED_TRACE(stream_ends ? "the stream ends" : "the bound passes");
        // With an hour's bound, only the stream's end can stop the wait within the default time of
        // eventually.
        f.inside.order_update_wait() = stream_ends ? 1h : 200ms;
        connect_and_place({"P1"});
        f.ch(U'd');
        ASSERT_TRUE(f.app.disconnecting());
        if (stream_ends) updates.reset();
        EXPECT_TRUE(eventually([&] {
            f.app.drain_updates();
            f.app.poll_disconnect();
            return !f.app.connected();
        }));
        EXPECT_EQ(f.app.status(), "Orders P1" + std::string(kUnjournaled));
    }
    RecordingSink log;
    f.app.wait_for_journal(30s, log);
    // The log receives both rounds' lists in one line at the final wait, which is why it reads
    // "P1, P1".
    EXPECT_EQ(log.text(), "Orders P1, P1" + std::string(kUnjournaled) + "\n");
}

}  // namespace
}  // namespace ostrelin::testing
