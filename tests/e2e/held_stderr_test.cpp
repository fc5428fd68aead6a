// The real program in a tmux pane with standard error left on the terminal:
// nothing is written over the screen, server text cannot drive the terminal,
// and quit signals and a closed terminal end the program the way q does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::Pane;
using e2e::PaneRun;
using e2e::read_file;
using e2e::run;
using e2e::side_by_side;
namespace fs = std::filesystem;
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

// The order's reply on the status line: everything the order wrote came before it.
constexpr const char* kOrderDone = "{\"status\":\"OK\"}";

TEST_F(PaneRun, LinesOnTheTerminalWaitUntilTheScreenIsGivenBack) {
    // Side by side: standard error in a file gives the reference screen, and
    // the lines reach the file while the program runs; standard error on the
    // terminal must leave the same screen.
    std::vector<std::string> shapes[2];
    side_by_side(2, [&](Pane& pane, std::size_t i) {
        const bool to_file = i == 0;
        SCOPED_TRACE(to_file ? "standard error in a file" : "standard error on the terminal");
        pane.start_fake();
        pane.start_program(
            {.stderr_to = to_file ? "2>" + (pane.dir_ / "stderr.log").string() : ""});
        pane.connect_and_order();
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        ASSERT_TRUE(pane.screen_shows(kOrderDone)) << pane.screen();
        shapes[i] = screen_shape(pane.screen());
        if (to_file) {
            EXPECT_THAT(pane.stderr_file(), HasSubstr("[order] POST "))
                << "lines must reach a file at once";
        }
        pane.keys("q");
        ASSERT_TRUE(pane.exited());
        EXPECT_EQ(pane.exit_status(), "0\n");
        if (to_file) return;

        const std::string after = pane.history();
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
    });
    EXPECT_EQ(shapes[1], shapes[0]);
}

// The quote line of the screen.
std::string quote_line(const std::string& screen) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Bid ") != std::string::npos) return line;
    return "";
}

TEST_F(PaneRun, ARejectionReasonCannotRetitleOrBlankThePane) {
    // Quick quotes: the stream has passed the rejection once a few came after it.
    start_fake({"--reject-reason", "\x1b]2;x\x07\x1b[2J", "--tick-ms", "20"});
    start_program();
    const std::string title_before = title();
    connect_and_order();
    ASSERT_TRUE(eventually([&] {
        return fs::exists(dir_ / "fake.log") &&
               read_file(dir_ / "fake.log").find("POST /api/orders/single") != std::string::npos;
    }));
    std::string quote = quote_line(screen());
    int changes = 0;
    ASSERT_TRUE(eventually([&] {
        const std::string now = quote_line(screen());
        if (now != quote) ++changes;
        quote = now;
        return changes >= 3;
    })) << "no quotes after the rejection";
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
    side_by_side(std::size(cases), [&](Pane& pane, std::size_t i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        pane.start_fake();
        pane.start_program();
        pane.connect_and_order();
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        ASSERT_EQ(::kill(pane.program_pid(), c.signal_number), 0);
        ASSERT_TRUE(pane.exited()) << pane.screen();
        EXPECT_EQ(pane.exit_status(), std::to_string(128 + c.signal_number) + "\n");
        pane.expect_terminal_given_back();
        EXPECT_EQ(pane.journal_rows("ORD-100"), 1);
    });
}

// A closed pane hangs up the program, unless the pane is not its controlling
// terminal (a parent that set it apart, an ssh that drops): then its reads
// end, and that is a hang-up too.
TEST_F(PaneRun, ClosingTheTerminalStillWaitsForTheJournal) {
    side_by_side(2, [&](Pane& pane, std::size_t i) {
        const bool own_session = i == 1;
        SCOPED_TRACE(own_session ? "no SIGHUP" : "SIGHUP");
        pane.start_fake();
        pane.start_program({.own_session = own_session});
        pane.connect_and_order();
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        run("tmux -L " + pane.socket_ + " kill-window -t e2e");
        ASSERT_TRUE(pane.exited());
        EXPECT_EQ(pane.exit_status(), "129\n");
        EXPECT_EQ(pane.journal_rows("ORD-100"), 1);
    });
}

}  // namespace
