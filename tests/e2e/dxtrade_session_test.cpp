// The real program in tmux against fake-dxtrade: connect, the account on
// screen, a hotkey order through to the journal, disconnect and quit; a
// server that goes away ends the stream on screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pane_run.hpp"

extern char** environ;

namespace {

using e2e::eventually;
using e2e::read_file;
using e2e::run;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class DxtradeSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/ostrelin-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "ostrelin-e2e-" + std::to_string(::getpid());
        start_fake();
    }

    void TearDown() override {
        if (dir_.empty()) return;
        run("tmux -L " + socket_ + " kill-server 2>/dev/null");
        if (fake_pid_ > 0) {
            ::kill(fake_pid_, SIGTERM);
            ::waitpid(fake_pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void start_fake() {
        const std::string exe = OSTRELIN_BIN_DIR "/fake-dxtrade";
        ASSERT_TRUE(fs::exists(exe)) << exe;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "fake.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "fake.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("--port"),
                                   const_cast<char*>("0"), nullptr};
        ASSERT_EQ(::posix_spawn(&fake_pid_, exe.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(eventually(
            [&] { return read_file(dir_ / "fake.log").find(" port ") != std::string::npos; }, 20s));
        const std::string log = read_file(dir_ / "fake.log");
        port_ = std::stoi(log.substr(log.find(" port ") + 6));
    }

    // Each run gets its own home (journal) and exit file under `run`.
    void start_program(const fs::path& run_folder = {}) {
        run_ = dir_ / run_folder;
        fs::create_directories(run_ / "home");
        std::ofstream(dir_ / "config.toml") << "[broker]\n"
                                               "broker_type = \"dxtrade\"\n"
                                               "base_url = \"http://127.0.0.1:"
                                            << port_
                                            << "/\"\n"
                                               "username = \"demo\"\n"
                                               "password = \"demo-pass\"\n"
                                               "[account]\n"
                                               "allow_live = false\n"
                                               "[tui]\n"
                                               "refresh_ms = 50\n";
        const std::string env =
            "env HOME=" + quoted((run_ / "home").string()) +
            " XDG_CONFIG_HOME=" + quoted((dir_ / "xdg").string()) +
            " SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + quoted((dir_ / "keyring").string()) +
            " SECRET_FILE_TEST_PASSWORD=e2e-master " + e2e::kTimingCap +
            " LSAN_OPTIONS=suppressions=" OSTRELIN_SOURCE_DIR "/tests/lsan.supp";
        const std::string program = env + " " OSTRELIN_BIN_DIR "/ostrelin-tui --config " +
                                    quoted((dir_ / "config.toml").string()) + " 2>" +
                                    quoted((dir_ / "stderr.log").string()) + "; echo $? >" +
                                    quoted((run_ / "exit").string()) + "; sleep 60";
        run("tmux -L " + socket_ + " new-session -d -s e2e -x 160 -y 45 " + quoted(program));
    }

    std::string screen() const { return run("tmux -L " + socket_ + " capture-pane -p -t e2e"); }
    void keys(const std::string& keys) const {
        run("tmux -L " + socket_ + " send-keys -t e2e " + keys);
    }

    bool screen_shows(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }

    std::string fake_log() const { return read_file(dir_ / "fake.log"); }

    void stop_fake() {
        ::kill(fake_pid_, SIGTERM);
        ::waitpid(fake_pid_, nullptr, 0);
        fake_pid_ = -1;
    }

    // Rows of the journal holding the order id.
    int journal_rows(const std::string& order_id) const {
        return journal_count(
            "SELECT count(*) FROM orders WHERE order_id = ?1 AND status = 'WORKING'", order_id);
    }

    // The first column of a query on the journal with one text parameter; -1 without a journal.
    int journal_count(const char* sql, const std::string& parameter) const {
        sqlite3* db = nullptr;
        int rows = -1;
        const fs::path path = run_ / "home/.local/share/ostrelin/orders.db";
        if (fs::exists(path) &&
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(statement) == SQLITE_ROW) rows = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

    fs::path dir_;
    fs::path run_;
    std::string socket_;
    pid_t fake_pid_ = -1;
    int port_ = 0;
};

TEST_F(DxtradeSession, ConnectTradeByHotkeyDisconnectAndQuit) {
    start_program();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();

    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << read_file(dir_ / "stderr.log");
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
    EXPECT_TRUE(eventually([&] { return journal_rows("ORD-100") == 1; }))
        << journal_rows("ORD-100");

    keys("d");
    ASSERT_TRUE(screen_shows("Disconnected")) << screen();
    keys("q");
    ASSERT_TRUE(
        eventually([&] { return fs::exists(run_ / "exit") && !read_file(run_ / "exit").empty(); }));
    EXPECT_EQ(read_file(run_ / "exit"), "0\n") << read_file(dir_ / "stderr.log");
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
    start_program("locked");
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    ASSERT_TRUE(eventually([&] {
        return journal_count("SELECT count(*) FROM orders WHERE ?1 = ?1", "") >= 0;
    })) << "the journal has set up its table";
    const fs::path db_path = run_ / "home/.local/share/ostrelin/orders.db";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();
    keys("'!'");
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    keys("q");
    ASSERT_TRUE(
        eventually([&] { return fs::exists(run_ / "exit") && !read_file(run_ / "exit").empty(); }));
    EXPECT_EQ(read_file(run_ / "exit"), "0\n");
    const fs::path kept = db_path.parent_path() / "orders-pending.jsonl";
    EXPECT_THAT(
        read_file(dir_ / "stderr.log"),
        HasSubstr(" journal rows were kept in " + kept.string() + ": database is locked\n"));
    std::smatch kept_row;
    const std::string kept_text = read_file(kept);
    ASSERT_TRUE(
        std::regex_search(kept_text, kept_row,
                          std::regex(R"re(\{"logged_at":"([^"]+)"[^\n]*"order_id":"ORD-100")re")))
        << kept_text;
    const std::string logged_at = kept_row[1];
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    socket_ += "-again";
    fs::remove(run_ / "exit");
    start_program("locked");
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    EXPECT_TRUE(eventually([&] { return !fs::exists(kept); }));
    EXPECT_EQ(journal_count("SELECT count(*) FROM orders WHERE order_id = ?1", "ORD-100"), 1);
    EXPECT_EQ(journal_count("SELECT count(*) FROM orders WHERE logged_at = ?1", logged_at), 1)
        << logged_at;
    keys("q");
    ASSERT_TRUE(
        eventually([&] { return fs::exists(run_ / "exit") && !read_file(run_ / "exit").empty(); }));
    EXPECT_EQ(read_file(run_ / "exit"), "0\n") << read_file(dir_ / "stderr.log");
}

TEST_F(DxtradeSession, ServerGoneEndsTheStreamAndNewOrdersRefuse) {
    start_program();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << read_file(dir_ / "stderr.log");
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
    ASSERT_TRUE(
        eventually([&] { return fs::exists(dir_ / "exit") && !read_file(dir_ / "exit").empty(); }));
    EXPECT_EQ(read_file(dir_ / "exit"), "0\n") << read_file(dir_ / "stderr.log");
}

// A position closed while selected takes its symbol with it, so the next
// hotkey trades nothing; once the stream ended, nothing new goes out blind.
TEST_F(DxtradeSession, AClosedRowTakesItsSymbolAndAnEndedStreamTakesNoNewOrders) {
    start_program();
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen() << read_file(dir_ / "stderr.log");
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
    ASSERT_TRUE(
        eventually([&] { return fs::exists(dir_ / "exit") && !read_file(dir_ / "exit").empty(); }));
    EXPECT_EQ(read_file(dir_ / "exit"), "0\n") << read_file(dir_ / "stderr.log");
}

}  // namespace
