// The real binary in tmux with broker_type = "ibkr" against the fake gateway's
// demo session: accounts and positions appear, a typed LIMIT order reaches the
// gateway, and the status it pushes back shows in the table and in orders.db.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell.hpp"

namespace {

using e2e::eventually;
using e2e::run;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The build directory fixed at compile time; SetUp fails early unless both ostrelin-tui and
// fake-gateway are built there.
const fs::path kBin = OSTRELIN_BIN_DIR;

// The command's standard output; empty when it failed.
std::string quoted(const std::string& text) {
    // Wraps text in single quotes for sh, and each embedded quote becomes '\'' (close, escaped
    // quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The fake gateway executable serving its demo session on a free port.
class GatewayProcess {
public:
    // Forks and execs fake-gateway on port 0, with its stdout piped back and its stderr sent to
    // the log, then blocks until the child's first line arrives. If the pipe cannot be made, pid_
    // stays -1 and address_ stays empty, and the test then fails on the empty address.
    explicit GatewayProcess(const fs::path& log) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::freopen(log.c_str(), "w", stderr);
            ::close(out[0]);
            ::close(out[1]);
            const std::string exe = (kBin / "fake-gateway").string();
            ::execl(exe.c_str(), exe.c_str(), "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (stream && std::fgets(line, sizeof line, stream)) {
            const std::string text = line;
            const auto at = text.find("127.0.0.1:");
            if (at != std::string::npos) address_ = text.substr(at, text.find('\n') - at);
        }
        if (stream) std::fclose(stream);
    }
    // The gateway is a local of the test body, so it is stopped and reaped before TearDown removes
    // home.
    ~GatewayProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

class IbkrTui : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips instead of failing where tmux is not installed.
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux missing";
        ASSERT_TRUE(fs::exists(kBin / "ostrelin-tui")) << "build ostrelin-tui first";
        ASSERT_TRUE(fs::exists(kBin / "fake-gateway")) << "build fake-gateway first";
        // mkdtemp fills in the XXXXXX in place; the new directory serves as HOME, so orders.db
        // lands under home/.local/share/ostrelin.
        char pattern[] = "/tmp/ostrelin-ibkr-e2e-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        home = pattern;
        // A socket name of its own gives this test a tmux server apart from any other.
        socket = e2e::next_socket();
    }
    void TearDown() override {
        // Killing the server also ends the TUI running in its session.
        if (!socket.empty()) run("tmux -L " + socket + " kill-server 2>/dev/null");
        if (!home.empty()) {
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
    }

    void start_tui(const std::string& gateway_address) {
        const fs::path config = home / "config.toml";
        std::ofstream(config) << "[broker]\nbroker_type = \"ibkr\"\n"
                                 "base_url = \"https://unused.example.com\"\n"
                                 "gateway_address = \""
                              << gateway_address << "\"\n"
                              << "[account]\nallow_live = false\n";
        // Unsets APPDATA and XDG_CONFIG_HOME and sets HOME to the temporary directory, so the
        // program's files resolve there; stderr goes to a file instead of onto the pane.
        const std::string command =
            "env -u APPDATA -u XDG_CONFIG_HOME HOME=" + quoted(home.string()) +
            " TERM=xterm-256color " + quoted((kBin / "ostrelin-tui").string()) + " --config " +
            quoted(config.string()) + " 2>" + quoted((home / "tui.stderr").string());
        // The whole command is quoted once more so tmux receives it as a single argument for a
        // 180x45 window.
        run("tmux -L " + socket + " new-session -d -s e2e -x 180 -y 45 " + quoted(command));
    }

    std::string screen() { return run("tmux -L " + socket + " capture-pane -p -t e2e"); }
    void keys(const std::string& args) { run("tmux -L " + socket + " send-keys -t e2e " + args); }
    // send-keys -l sends the text literally, not as key names.
    void type(const std::string& text) { keys("-l " + quoted(text)); }

    // Polls the screen until the predicate holds; the last screen either way.
    std::string wait_for(const std::function<bool(const std::string&)>& ready,
                         std::chrono::seconds deadline = 30s) {
        // Returns the last screen even when eventually gave up, so the caller's assertion prints
        // what was shown.
        std::string text;
        eventually(
            [&] {
                text = screen();
                return ready(text);
            },
            deadline);
        return text;
    }
    std::string wait_for_text(const std::string& needle, std::chrono::seconds deadline = 30s) {
        return wait_for([&](const std::string& s) { return s.find(needle) != s.npos; }, deadline);
    }

    fs::path home;
    std::string socket;
};

struct JournalRow {
    std::string account, order_id, status;
    double limit_price = 0;
};

std::vector<JournalRow> journal_rows(const fs::path& db) {
    std::vector<JournalRow> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle,
                               "SELECT account_id, order_id, status, limit_price FROM orders", -1,
                               &statement, nullptr) == SQLITE_OK) {
            const auto text = [&](int column) {
                const auto* value = sqlite3_column_text(statement, column);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            // sqlite3_column_text gives null for NULL columns; the text helper turns those into
            // empty strings.
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.push_back({text(0), text(1), text(2), sqlite3_column_double(statement, 3)});
        }
        // finalize and close accept null handles, so they also run when prepare or open failed.
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return rows;
}

TEST_F(IbkrTui, ConnectsShowsTheDemoAccountAndJournalsATypedLimitOrder) {
    GatewayProcess gateway(home / "gateway.stderr");
    ASSERT_FALSE(gateway.address().empty()) << "fake-gateway did not report its address";
    start_tui(gateway.address());
    // Waits until the pane holds something besides blanks and newlines, that is, until the UI has
    // drawn.
    ASSERT_THAT(wait_for([](const std::string& s) { return s.find_first_not_of(" \n") != s.npos; }),
                ::testing::Not(::testing::IsEmpty()));

    keys("c");
    std::string text = wait_for([](const std::string& s) {
        return s.find("DU1234567") != s.npos && s.find("AAPL") != s.npos &&
               s.find("MSFT") != s.npos;
    });
    ASSERT_THAT(text, HasSubstr("DU1234567")) << text;
    EXPECT_THAT(text, HasSubstr("AAPL")) << text;
    EXPECT_THAT(text, HasSubstr("MSFT")) << text;

    keys("j");  // a selected row makes its symbol active; quotes never come from IBKR
    text = wait_for_text("no quote", 10s);
    EXPECT_THAT(text, HasSubstr("no quote")) << text;

    keys("b");
    text = wait_for_text("Order Entry", 10s);
    ASSERT_THAT(text, HasSubstr("Order Entry")) << text;
    // "Qty ▌" means the selected row filled in Symbol and the focus is on Qty; otherwise six
    // backspaces clear Symbol before AAPL is typed and Tab moves on.
    if (text.find("Qty ▌") == text.npos) {  // no row symbol: the focus is on Symbol
        keys("BSpace BSpace BSpace BSpace BSpace BSpace");
        type("AAPL");
        keys("Tab");
    }
    // Quantity 10, Tab to the limit field, 150.25, then Enter submits.
    type("10");
    keys("Tab");
    type("150.25");
    keys("Enter");
    text = wait_for_text("submitted", 15s);
    // MatchesRegex must match the whole screen, so (.|\n)* on both sides allows any surrounding
    // text; the order number is 10 followed by two digits.
    ASSERT_THAT(text, ::testing::MatchesRegex("(.|\n)*Sent: Order 10[0-9][0-9] submitted(.|\n)*"))
        << text;

    keys("Escape");
    text = wait_for_text("WORKING", 15s);
    EXPECT_THAT(text, HasSubstr("WORKING")) << text;

    const fs::path db = home / ".local" / "share" / "ostrelin" / "orders.db";
    const auto has_order = [&] {
        for (const auto& r : journal_rows(db))
            if (r.limit_price == 150.25 && r.status == "WORKING" && r.account == "DU1234567")
                return true;
        return false;
    };
    // Polls, because the journal row may be written after the screen already shows WORKING.
    EXPECT_TRUE(eventually(has_order, 15s)) << "no WORKING row at 150.25 in " << db;

    keys("q");
}

}  // namespace
