// The real program in a tmux pane with standard error left on the terminal:
// nothing is written over the screen, server text cannot drive the terminal,
// and quit signals and a closed terminal end the program the way q does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::PaneRun;
using e2e::read_file;
using e2e::run;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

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

TEST_F(PaneRun, LinesOnTheTerminalWaitUntilTheScreenIsGivenBack) {
    // First with standard error in a file: the reference screen, and the
    // lines reach the file while the program runs.
    start_fake();
    start_program({.stderr_to = "2>" + (dir_ / "stderr.log").string()});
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
    start_program();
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
    start_program();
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
    } cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_fake();
        start_program();
        connect_and_order();
        ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
        ASSERT_EQ(::kill(program_pid(), c.signal_number), 0);
        ASSERT_TRUE(exited()) << screen();
        EXPECT_EQ(exit_status(), std::to_string(128 + c.signal_number) + "\n");
        expect_terminal_given_back();
        EXPECT_EQ(journal_rows("ORD-100"), 1);
        stop();
        fs::remove_all(dir_ / "home");
        fs::remove(dir_ / "exit");
    }
}

// A closed pane hangs up the program, unless the pane is not its controlling
// terminal (a parent that set it apart, an ssh that drops): then its reads
// end, and that is a hang-up too.
TEST_F(PaneRun, ClosingTheTerminalStillWaitsForTheJournal) {
    for (const bool own_session : {false, true}) {
        SCOPED_TRACE(own_session ? "no SIGHUP" : "SIGHUP");
        start_fake();
        start_program({.own_session = own_session});
        connect_and_order();
        ASSERT_TRUE(screen_shows("Orders (4)")) << screen();
        run("tmux -L " + socket_ + " kill-window -t e2e");
        ASSERT_TRUE(exited());
        EXPECT_EQ(exit_status(), "129\n");
        EXPECT_EQ(journal_rows("ORD-100"), 1);
        stop();
        fs::remove_all(dir_ / "home");
        fs::remove(dir_ / "exit");
    }
}

}  // namespace
