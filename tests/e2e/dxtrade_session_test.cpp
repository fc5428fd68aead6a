// The real program in tmux against fake-dxtrade: connect, the account on
// screen, a hotkey order through to the journal, disconnect and quit; a
// server that goes away ends the stream on screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <regex>
#include <string>

#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::read_file;
using e2e::run;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class DxtradeSession : public e2e::PaneRun {
protected:
    void SetUp() override {
        PaneRun::SetUp();
        if (IsSkipped() || dir_.empty()) return;
        start_fake();
    }

    void start() { start_program({.stderr_to = "2>" + (dir_ / "stderr.log").string()}); }

    std::string fake_log() const { return read_file(dir_ / "fake.log"); }

    int working_rows(const std::string& order_id) const {
        return journal_count(
            "SELECT count(*) FROM orders WHERE order_id = ?1 AND status = 'WORKING'", order_id);
    }

    void expect_clean_exit() {
        ASSERT_TRUE(exited());
        EXPECT_EQ(exit_status(), "0\n") << stderr_file();
    }
};

TEST_F(DxtradeSession, ConnectTradeByHotkeyDisconnectAndQuit) {
    start();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();

    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << stderr_file();
    const std::string connected = screen();
    EXPECT_THAT(connected, HasSubstr("PAPER-DEMO  PAPER"));
    EXPECT_THAT(connected, HasSubstr("Equity 100250.75"));
    EXPECT_THAT(connected, HasSubstr("Positions (2)"));
    EXPECT_THAT(connected, HasSubstr("Orders (3)"));
    EXPECT_THAT(connected, HasSubstr("MSFT"));

    // Selecting a position makes its symbol active: its quote line appears.
    keys("Down");
    ASSERT_TRUE(screen_shows("Bid ")) << screen();
    ASSERT_TRUE(screen_shows("Ask ")) << screen();

    // limit_buy ×1 at the ask: pre-check, then the order with the same payload.
    keys("'!'");
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    EXPECT_TRUE(screen_shows("WORKING")) << screen();
    const std::string log = fake_log();
    const auto pre_check = log.find("POST /api/prospectiveMetrics/orders/single ");
    const auto order = log.find("POST /api/orders/single ");
    ASSERT_NE(pre_check, std::string::npos) << log;
    ASSERT_NE(order, std::string::npos) << log;
    EXPECT_LT(pre_check, order);
    const auto payload_of = [&](std::size_t at) {
        const std::size_t start = log.find('{', at);
        return log.substr(start, log.find('\n', start) - start);
    };
    EXPECT_EQ(payload_of(pre_check), payload_of(order));
    EXPECT_THAT(payload_of(order), HasSubstr(R"("orderSide":"BUY")"));
    EXPECT_THAT(payload_of(order), HasSubstr(R"("requestId":"gwt-uid-)"));
    EXPECT_TRUE(eventually([&] { return working_rows("ORD-100") == 1; }))
        << working_rows("ORD-100");

    keys("d");
    ASSERT_TRUE(screen_shows("Disconnected")) << screen();
    keys("q");
    expect_clean_exit();
}

// Orders whose updates are still on their way when q comes all reach the
// journal, run after run: ten runs of their own, side by side.
TEST_F(DxtradeSession, QuitRightAfterFiveHotkeyOrdersJournalsAllFive) {
    e2e::side_by_side(10, [](e2e::Pane& pane, std::size_t attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        pane.start_fake();
        pane.start_program({.stderr_to = "2>" + (pane.dir_ / "stderr.log").string()});
        ASSERT_TRUE(pane.screen_shows("press c to connect")) << pane.screen();
        pane.keys("c");
        ASSERT_TRUE(pane.screen_shows("Connected to dxtrade")) << pane.screen();
        pane.keys("Down");
        ASSERT_TRUE(pane.screen_shows("Ask ")) << pane.screen();
        pane.keys("'!' '!' '!' '!' '!' q");
        ASSERT_TRUE(pane.exited());
        EXPECT_EQ(pane.exit_status(), "0\n") << pane.stderr_file();
        EXPECT_EQ(
            pane.journal_count(
                "SELECT count(*) FROM orders WHERE order_id NOT IN ('ORD-1', 'ORD-2', 'ORD-3') "
                "AND status = ?1",
                "WORKING"),
            5);
    });
}

// Another program holds orders.db with BEGIN IMMEDIATE across the quit: the
// quit keeps the rows in orders-pending.jsonl and says so, and the next start
// writes them with the time they first arrived, once.
TEST_F(DxtradeSession, RowsLockedOutAtQuitReachTheJournalAtTheNextStart) {
    start();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    ASSERT_TRUE(eventually([&] {
        return journal_count("SELECT count(*) FROM orders WHERE ?1 = ?1", "") >= 0;
    })) << "the journal has set up its table";
    const fs::path db_path = dir_ / "home/.local/share/ostrelin/orders.db";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();
    keys("'!'");
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    keys("q");
    expect_clean_exit();
    const fs::path kept = db_path.parent_path() / "orders-pending.jsonl";
    EXPECT_THAT(stderr_file(), HasSubstr(" journal rows were kept in " + kept.string() +
                                         ": database is locked\n"));
    std::smatch kept_row;
    const std::string kept_text = read_file(kept);
    ASSERT_TRUE(
        std::regex_search(kept_text, kept_row,
                          std::regex(R"re(\{"logged_at":"([^"]+)"[^\n]*"order_id":"ORD-100")re")))
        << kept_text;
    const std::string logged_at = kept_row[1];
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    fs::remove(dir_ / "exit");
    start();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    EXPECT_TRUE(eventually([&] { return !fs::exists(kept); }));
    EXPECT_EQ(journal_count("SELECT count(*) FROM orders WHERE order_id = ?1", "ORD-100"), 1);
    EXPECT_EQ(journal_count("SELECT count(*) FROM orders WHERE logged_at = ?1", logged_at), 1)
        << logged_at;
    keys("q");
    expect_clean_exit();
}

TEST_F(DxtradeSession, ServerGoneEndsTheStreamAndNewOrdersRefuse) {
    start();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << stderr_file();
    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();

    stop_fake();
    ASSERT_TRUE(screen_shows("Stream ended — press d, then c to connect again")) << screen();
    EXPECT_THAT(screen(), HasSubstr("PAPER   STREAM ENDED"));
    EXPECT_THAT(screen(), Not(HasSubstr("PAPER   CONNECTED")));

    // Nothing a new order sends could show: limit_buy refuses.
    keys("c");
    ASSERT_TRUE(screen_shows("Already connected — press d to disconnect")) << screen();
    keys("'!'");
    ASSERT_TRUE(screen_shows("Stream ended — press d, then c to connect again")) << screen();
    EXPECT_THAT(screen(), HasSubstr("PAPER   STREAM ENDED"));

    keys("d");
    ASSERT_TRUE(screen_shows("DISCONNECTED")) << screen();
    keys("q");
    expect_clean_exit();
}

// A position closed while selected takes its symbol with it, so the next
// hotkey trades nothing; once the stream ended, nothing new goes out blind.
TEST_F(DxtradeSession, AClosedRowTakesItsSymbolAndAnEndedStreamTakesNoNewOrders) {
    start();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << stderr_file();
    keys("Down");
    ASSERT_TRUE(screen_shows("MSFT  Bid ")) << screen();

    keys("x");
    ASSERT_TRUE(screen_shows("Positions (1)")) << screen();
    EXPECT_TRUE(screen_shows("navigate to a position or order")) << screen();
    keys("'!'");
    ASSERT_TRUE(screen_shows("No active symbol — navigate to a position or order first"))
        << screen();
    EXPECT_THAT(fake_log(), Not(HasSubstr("POST /api/orders/single ")));
    // Down takes the row now where MSFT was: AAPL, the last row.
    keys("Down");
    ASSERT_TRUE(screen_shows("AAPL  Bid ")) << screen();

    stop_fake();
    ASSERT_TRUE(screen_shows("Stream ended — press d, then c to connect again")) << screen();
    // Each refusal shows after a key whose status differs, so none is a leftover.
    for (const char* key : {"'!'", "b", "a", "r"}) {
        SCOPED_TRACE(key);
        keys("c");
        ASSERT_TRUE(screen_shows("Already connected — press d to disconnect")) << screen();
        keys(key);
        ASSERT_TRUE(screen_shows("Stream ended — press d, then c to connect again")) << screen();
        EXPECT_THAT(screen(), Not(HasSubstr(" Order Entry ")));
        EXPECT_THAT(screen(), Not(HasSubstr(" Switch Account ")));
        EXPECT_THAT(screen(), HasSubstr("STREAM ENDED"));
    }

    keys("q");
    expect_clean_exit();
}

}  // namespace
