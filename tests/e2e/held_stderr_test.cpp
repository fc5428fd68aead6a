// The real program in a tmux pane with standard error left on the terminal:
// nothing is written over the screen, server text cannot drive the terminal,
// and quit signals end the program the way q does.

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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell.hpp"

extern char** environ;

namespace {

using e2e::eventually;
using e2e::read_file;
using e2e::run;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The screen with every number and run of blanks made one mark, so two runs
// whose quotes ticked differently compare equal line by line.
std::vector<std::string> screen_shape(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
        line = std::regex_replace(line, std::regex(R"([-+]?[0-9][0-9.,:]*)"), "#");
        lines.push_back(std::regex_replace(line, std::regex(" +"), " "));
    }
    return lines;
}

// One program run in its own tmux server against its own fake-dxtrade.
class PaneRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/ostrelin-held-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "ostrelin-held-" + std::to_string(::getpid());
    }

    void TearDown() override {
        if (dir_.empty()) return;
        stop();
        fs::remove_all(dir_);
    }

    void stop() {
        run("tmux -L " + socket_ + " kill-server 2>/dev/null");
        if (fake_pid_ > 0) {
            ::kill(fake_pid_, SIGTERM);
            ::waitpid(fake_pid_, nullptr, 0);
            fake_pid_ = -1;
        }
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

    // The pane's shell dies on a hang-up as a login shell would, which
    // hangs up the program; an inner wrapper that survives it writes the
    // exit status and the terminal settings after the program ends.
    void start_program(bool stderr_to_file) {
        fs::create_directories(dir_ / "home");
        std::ofstream(dir_ / "config.toml")
            << "[broker]\nbroker_type = \"dxtrade\"\nbase_url = \"http://127.0.0.1:" << port_
            << "/\"\nusername = \"demo\"\npassword = \"demo-pass\"\n"
               "[account]\nallow_live = false\n[tui]\nrefresh_ms = 50\n";
        const std::string d = dir_.string();
        std::ofstream(dir_ / "run.sh") << "echo '$ ostrelin-tui'\nsh " << d << "/wrapper.sh\n";
        std::ofstream(dir_ / "wrapper.sh")
            << "trap '' HUP\n"
            << "sh -c 'echo $$ > " << d << "/pid; exec env HOME=" << d
            << "/home XDG_CONFIG_HOME=" << d
            << "/xdg SECRET_BACKEND=file SECRET_FILE_TEST_PATH=" << d
            << "/keyring SECRET_FILE_TEST_PASSWORD=e2e "
               "LSAN_OPTIONS=suppressions=" OSTRELIN_SOURCE_DIR "/tests/lsan.supp " OSTRELIN_BIN_DIR
               "/ostrelin-tui --config "
            << d << "/config.toml" << (stderr_to_file ? " 2>" + d + "/stderr.log" : "")
            << "'\n"
            // The settings are written before the status the test waits for.
            << "status=$?; stty -a > " << d << "/stty 2>&1\n"
            << "echo $status > " << d << "/exit.tmp; mv " << d << "/exit.tmp " << d << "/exit\n"
            << "sleep 60\n";
        run("tmux -L " + socket_ + " new-session -d -s e2e -x 160 -y 45 'sh " + d + "/run.sh'");
    }

    std::string screen() const { return run("tmux -L " + socket_ + " capture-pane -p -t e2e"); }
    // The whole pane with its history, wrapped lines joined.
    std::string history() const {
        return run("tmux -L " + socket_ + " capture-pane -p -J -S - -t e2e");
    }
    std::string title() const {
        return run("tmux -L " + socket_ + " display -p -t e2e '#{pane_title}'");
    }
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
        sqlite3* db = nullptr;
        int rows = -1;
        const fs::path path = dir_ / "home/.local/share/ostrelin/orders.db";
        if (fs::exists(path) &&
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM orders WHERE order_id = ?1", -1,
                                   &statement, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(statement, 1, order_id.c_str(), -1, SQLITE_TRANSIENT);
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
};

TEST_F(PaneRun, LinesOnTheTerminalWaitUntilTheScreenIsGivenBack) {
    // First with standard error in a file: the reference screen, and the
    // lines reach the file while the program runs.
    start_fake();
    start_program(true);
    connect_and_order();
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    std::this_thread::sleep_for(1s);
    const std::vector<std::string> reference = screen_shape(screen());
    EXPECT_THAT(stderr_file(), HasSubstr("[order] POST ")) << "lines must reach a file at once";
    keys("q");
    ASSERT_TRUE(exited());
    EXPECT_EQ(exit_status(), "0\n");
    stop();
    fs::remove(dir_ / "exit");

    start_fake();
    start_program(false);
    connect_and_order();
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(screen_shape(screen()), reference) << screen();
    keys("q");
    ASSERT_TRUE(exited());
    EXPECT_EQ(exit_status(), "0\n");

    const std::string after = history();
    const std::size_t prompt = after.find("$ ostrelin-tui");
    const std::size_t connect = after.find("[connect] Account switch", prompt);
    const std::size_t payload = after.find("[order] payload", connect);
    const std::size_t pre_check = after.find("(pre-check)", payload);
    const std::size_t order = after.find("(order)", pre_check);
    ASSERT_NE(prompt, std::string::npos) << after;
    EXPECT_NE(connect, std::string::npos) << after;
    EXPECT_NE(payload, std::string::npos) << after;
    EXPECT_NE(pre_check, std::string::npos) << after;
    EXPECT_NE(order, std::string::npos) << after;
}

TEST_F(PaneRun, ARejectionReasonCannotRetitleOrBlankThePane) {
    start_fake({"--reject-reason", "\x1b]2;x\x07\x1b[2J"});
    start_program(false);
    const std::string title_before = title();
    connect_and_order();
    ASSERT_TRUE(eventually([&] {
        return fs::exists(dir_ / "fake.log") &&
               read_file(dir_ / "fake.log").find("POST /api/orders/single") != std::string::npos;
    }));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(title(), title_before);
    const std::string shown = screen();
    EXPECT_THAT(shown, HasSubstr("Positions (2)"));
    EXPECT_THAT(shown, HasSubstr("q:quit"));
    keys("q");
    ASSERT_TRUE(exited());
    EXPECT_EQ(title(), title_before);
    EXPECT_THAT(history(),
                HasSubstr("[ws] ORDER REJECTED: symbol=MSFT reason=\\u001b]2;x\\u0007\\u001b[2J"));
}

TEST_F(PaneRun, QuitSignalsEndTheProgramAsQDoes) {
    const struct {
        const char* name;
        int signal_number;
    } cases[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_fake();
        start_program(false);
        connect_and_order();
        ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
        ASSERT_EQ(::kill(program_pid(), c.signal_number), 0);
        ASSERT_TRUE(exited()) << screen();
        EXPECT_EQ(exit_status(), std::to_string(128 + c.signal_number) + "\n");
        std::istringstream settings(read_file(dir_ / "stty"));
        const std::vector<std::string> flags{std::istream_iterator<std::string>(settings), {}};
        for (const char* flag : {"icanon", "echo", "isig"})
            EXPECT_THAT(flags, ::testing::Contains(flag)) << read_file(dir_ / "stty");
        EXPECT_THAT(screen(), Not(HasSubstr("q:quit"))) << "alternate screen not left";
        EXPECT_EQ(journal_rows("ORD-100"), 1);
        stop();
        fs::remove_all(dir_ / "home");
        fs::remove(dir_ / "exit");
    }
}

TEST_F(PaneRun, ClosingTheTerminalStillWaitsForTheJournal) {
    start_fake();
    start_program(false);
    connect_and_order();
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
    run("tmux -L " + socket_ + " kill-window -t e2e");
    ASSERT_TRUE(exited());
    EXPECT_EQ(exit_status(), "129\n");
    EXPECT_EQ(journal_rows("ORD-100"), 1);
}

}  // namespace
