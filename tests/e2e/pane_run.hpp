#pragma once
// One program run in a tmux pane of its own tmux server against its own
// fake-dxtrade, with the pane's screen, the program's exit status, its
// terminal settings afterwards and its journal to look at.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell.hpp"
#include "support/side_by_side.hpp"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How the program is started.
struct Launch {
    // Shell redirection of descriptor 2 ("2>/dev/full"); empty: the pane.
    std::string stderr_to;
    // Shell lines the wrapper runs first (a reader for a FIFO).
    std::string before;
    // Extra NAME=value words of the program's environment.
    std::string env;
    // In a session of its own (setsid): the pane is not its controlling
    // terminal, so closing the pane sends it no SIGHUP.
    bool own_session = false;
    // Extra words of the program's command line ("--debug-log FILE").
    std::string args;
};

// How long the program's connect and stream waits may be: the real sequence
// in a fraction of a second.
inline constexpr const char* kTimingCap = "OSTRELIN_TEST_TIMING_CAP_MS=100";

// One run's folder, tmux server and fake-dxtrade. Runs of their own can go
// side by side (see side_by_side).
class Pane {
public:
    Pane() = default;
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;
    ~Pane() { close(); }

    void open() {
        char pattern[] = "/tmp/ostrelin-pane-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void close() {
        if (dir_.empty()) return;
        stop();
        fs::remove_all(dir_);
        dir_.clear();
    }

    void stop() {
        stop_tmux();
        stop_fake();
    }

    // Ends this pane's tmux server; the next start gets a server and socket
    // of its own, never one still going away.
    void stop_tmux() {
        if (!socket_.empty()) run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    }

    void stop_fake() {
        if (fake_pid_ <= 0) return;
        ::kill(fake_pid_, SIGTERM);
        ::waitpid(fake_pid_, nullptr, 0);
        fake_pid_ = -1;
    }

    // The fake over HTTPS and WSS; the program started next trusts its
    // certificate and connects with https.
    void start_tls_fake() {
        tls_ = true;
        start_fake({"--tls", (dir_ / "ca.pem").string()});
    }

    void start_fake(const std::vector<std::string>& extra = {}) {
        const std::string exe = OSTRELIN_BIN_DIR "/fake-dxtrade";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "fake.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "fake.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {exe, "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&fake_pid_, exe.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(eventually(
            [&] { return read_file(dir_ / "fake.log").find(" port ") != std::string::npos; }, 20s));
        const std::string log = read_file(dir_ / "fake.log");
        port_ = std::stoi(log.substr(log.find(" port ") + 6));
    }

    // The program's own command line, its pid written to `pid` first.
    std::string program_command(const Launch& launch) {
        fs::create_directories(dir_ / "home");
        std::ofstream(dir_ / "config.toml")
            << "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"" << (tls_ ? "https" : "http")
            << "://127.0.0.1:" << port_
            << "/\"\nusername = \"demo\"\npassword = \"demo-pass\"\n"
               "[account]\nallow_live = false\n[tui]\nrefresh_ms = 50\n";
        const std::string d = dir_.string();
        return "sh -c 'echo $$ > " + d + "/pid; exec env HOME=" + d + "/home XDG_CONFIG_HOME=" + d +
               "/xdg SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" + d +
               "/keyring SECRET_FILE_TEST_PASSWORD=e2e "
               "LSAN_OPTIONS=suppressions=" OSTRELIN_SOURCE_DIR
               "/tests/lsan.supp:print_suppressions=0 " +
               std::string(kTimingCap) + " " +
               (tls_ ? "OSTRELIN_TEST_CA_FILE=" + d + "/ca.pem " : std::string()) + launch.env +
               " " OSTRELIN_BIN_DIR "/ostrelin-tui --config " + d + "/config.toml " + launch.args +
               " " + launch.stderr_to + "'";
    }

    // The pane's shell dies on a hang-up as a login shell would, which
    // hangs up the program; an inner wrapper that survives it writes the
    // exit status and the terminal settings after the program ends.
    void start_program(const Launch& launch = {}) {
        const std::string d = dir_.string();
        std::ofstream(dir_ / "run.sh") << "echo '$ ostrelin-tui'\nsh " << d << "/wrapper.sh\n";
        std::ofstream(dir_ / "wrapper.sh")
            << "trap '' HUP\n"
            << launch.before << "\n"
            << (launch.own_session ? "setsid -w " : "") << program_command(launch)
            << "\n"
            // The settings are written before the status the test waits for.
            << "status=$?; stty -a > " << d << "/stty 2>&1\n"
            << "echo $status > " << d << "/exit.tmp; mv " << d << "/exit.tmp " << d << "/exit\n"
            << kHoldPane << "\n";
        start_session("'sh " + d + "/run.sh'");
    }

    // A tmux server of its own whose one session, "e2e", runs `command` (shell-quoted).
    void start_session(const std::string& command) {
        stop_tmux();
        socket_ = next_socket();
        run("tmux -L " + socket_ + " new-session -d -s e2e -x 160 -y 45 " + command);
    }

    std::string screen() const { return run("tmux -L " + socket_ + " capture-pane -p -t e2e"); }
    // The whole pane with its history, wrapped lines joined.
    std::string history() const {
        return run("tmux -L " + socket_ + " capture-pane -p -J -S - -t e2e");
    }
    // A tmux format of the pane ("#{alternate_on}").
    std::string pane_format(const std::string& format) const {
        std::string value = run("tmux -L " + socket_ + " display -p -t e2e '" + format + "'");
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    std::string title() const { return pane_format("#{pane_title}"); }
    void keys(const std::string& keys) const {
        run("tmux -L " + socket_ + " send-keys -t e2e " + keys);
    }
    bool screen_shows(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }
    bool exited() {
        return eventually([&] { return fs::exists(dir_ / "exit"); });
    }
    std::string exit_status() const { return read_file(dir_ / "exit"); }
    std::string stderr_file() const { return read_file(dir_ / "stderr.log"); }
    pid_t program_pid() const { return std::stoi(read_file(dir_ / "pid")); }

    // The words of `stty -a` as the wrapper saw them after the program.
    std::vector<std::string> settings_after() const {
        std::istringstream settings(read_file(dir_ / "stty"));
        return {std::istream_iterator<std::string>(settings), {}};
    }

    // Settings, screen and cursor as before the program, seen after it ended.
    void expect_terminal_given_back() const {
        for (const char* flag : {"icanon", "echo", "isig"})
            EXPECT_THAT(settings_after(), ::testing::Contains(flag)) << read_file(dir_ / "stty");
        EXPECT_EQ(pane_format("#{alternate_on}"), "0") << "alternate screen not left";
        EXPECT_EQ(pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
    }

    // Connect, select the first position and buy one by hotkey.
    void connect_and_order() {
        ASSERT_TRUE(screen_shows("press c to connect")) << screen();
        keys("c");
        ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
        keys("Down");
        ASSERT_TRUE(screen_shows("Ask ")) << screen();
        keys("'!'");
    }

    int journal_rows(const std::string& order_id) const {
        return journal_count("SELECT count(*) FROM orders WHERE order_id = ?1", order_id);
    }

    // The first column of a query on the journal with one text parameter; -1 without a journal.
    int journal_count(const char* sql, const std::string& parameter) const {
        sqlite3* db = nullptr;
        int rows = -1;
        const fs::path path = dir_ / "home/.local/share/ostrelin/orders.db";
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
    std::string socket_;
    pid_t fake_pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
};

// Runs `body` `runs` times at once, each on a pane of its own: repetitions
// that share nothing cost the time of one.
inline void side_by_side(std::size_t runs, const std::function<void(Pane&, std::size_t)>& body) {
    ostrelin::testing::side_by_side(runs, [&body](std::size_t i) {
        Pane pane;
        pane.open();
        if (!pane.dir_.empty()) body(pane, i);
    });
}

class PaneRun : public ::testing::Test, public Pane {
protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        open();
    }

    void TearDown() override { close(); }
};

}  // namespace e2e
