// The real program as a job of an interactive shell: stopped, it gives the
// terminal back; continued in the foreground it takes it again and draws the
// whole frame; continued in the background it stays stopped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::PaneRun;
using e2e::read_file;
using e2e::run;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

class JobShell : public PaneRun {
protected:
    // The pane runs an interactive bash; the program is its foreground job.
    void start_job(const e2e::Launch& launch = {}) {
        const std::string d = dir_.string();
        std::ofstream(dir_ / "job.sh") << "exec " << program_command(launch) << "\n";
        start_session("'env HISTFILE=/dev/null PS1=\"job\\$ \" bash --norc --noprofile -i'");
        ASSERT_TRUE(screen_shows("job$")) << screen();
        keys("'sh " + d + "/job.sh' Enter");
    }

    // The job's state as the kernel has it ('T' when stopped).
    char state() const {
        const std::string stat = read_file("/proc/" + std::to_string(program_pid()) + "/stat");
        const std::size_t name_end = stat.rfind(')');
        return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?'
                                                                            : stat[name_end + 2];
    }

    std::string pane_settings() const {
        return run("stty -a -F " + pane_format("#{pane_tty}") + " 2>&1");
    }

    // Quits with q and reads the job's exit status back from the shell.
    void quit_job() {
        keys("q");
        ASSERT_TRUE(screen_shows("job$")) << screen();
        // Moved into place whole: the file must not be seen before its status is in it.
        const std::string exit_file = (dir_ / "exit").string();
        keys("'echo $? > " + exit_file + ".tmp; mv " + exit_file + ".tmp " + exit_file + "' Enter");
        ASSERT_TRUE(exited()) << screen();
        EXPECT_EQ(exit_status(), "0\n");
    }

    void expect_terminal_given_back() {
        EXPECT_TRUE(eventually([&] { return pane_format("#{alternate_on}") == "0"; }))
            << "alternate screen not left";
        EXPECT_EQ(pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
    }

    void expect_terminal_taken_again() {
        EXPECT_TRUE(eventually([&] {
            const std::string shown = screen();
            return pane_format("#{alternate_on}") == "1" &&
                   shown.find("Orders (4)") != std::string::npos &&
                   shown.find("CONNECTED") != std::string::npos &&
                   shown.find("Stopped") == std::string::npos;
        })) << screen();
        const std::string settings = pane_settings();
        for (const char* flag : {"-icanon", "-echo", "-isig"})
            EXPECT_THAT(settings, HasSubstr(flag)) << "not in raw mode";
        EXPECT_EQ(pane_format("#{cursor_flag}"), "0");
    }
};

TEST_F(JobShell, StopGivesTheTerminalBackAndForegroundTakesItAgain) {
    start_fake();
    start_job();
    connect_and_order();
    ASSERT_TRUE(screen_shows("Orders (4)")) << screen();

    ASSERT_EQ(::kill(program_pid(), SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return state() == 'T'; }));
    ASSERT_TRUE(screen_shows("Stopped")) << screen();
    expect_terminal_given_back();

    // In the background it would draw over the shell: it stops again at once.
    keys("bg Enter");
    ASSERT_TRUE(screen_shows("job.sh &")) << screen();
    // Continued before the shell echoed the job, so this is the second stop.
    ASSERT_TRUE(eventually([&] { return state() == 'T'; }));
    EXPECT_EQ(pane_format("#{alternate_on}"), "0");
    EXPECT_THAT(screen(), Not(HasSubstr("q:quit")));

    keys("fg Enter");
    expect_terminal_taken_again();
    // Keys work without Enter again.
    keys("b");
    EXPECT_TRUE(screen_shows("Order Entry")) << screen();
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return screen().find("Order Entry") == std::string::npos; }));
    quit_job();
}

// The UI thread is inside an order request that does not return (the server
// is frozen): the stop and the continue still give and take the terminal.
TEST_F(JobShell, StopDuringABlockedCallStillGivesTheTerminalBack) {
    start_fake();
    start_job({.stderr_to = "2>" + (dir_ / "stderr.log").string()});
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    keys("Down");
    ASSERT_TRUE(screen_shows("Ask ")) << screen();
    ASSERT_EQ(::kill(fake_pid_, SIGSTOP), 0);
    keys("'!'");
    ASSERT_TRUE(eventually([&] { return stderr_file().find("(pre-check)") != std::string::npos; }))
        << "no order request";

    ASSERT_EQ(::kill(program_pid(), SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return state() == 'T'; }));
    expect_terminal_given_back();
    keys("fg Enter");
    EXPECT_TRUE(eventually([&] { return pane_format("#{alternate_on}") == "1"; }));
    EXPECT_THAT(pane_settings(), HasSubstr("-icanon"));

    ASSERT_EQ(::kill(fake_pid_, SIGCONT), 0);
    EXPECT_TRUE(screen_shows("{\"status\":\"OK\"}")) << screen();
    expect_terminal_taken_again();
    quit_job();
}

}  // namespace
