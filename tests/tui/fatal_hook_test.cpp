// The fatal-error hook: an escaping exception on any thread ends the process
// with 101 and its report; a fatal signal keeps its default action.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "startup/detail/fatal_hook.hpp"
#include "term/stderr_hold.hpp"

namespace ostrelin::testing {
namespace {

TEST(FatalHookDeathTest, EscapingExceptionExitsWith101AndReports) {
    EXPECT_EXIT(
        {
            tui::install_restore_terminal_hook();
            std::thread([] { throw std::runtime_error("invariant broken"); }).join();
        },
        ::testing::ExitedWithCode(101), "fatal error: invariant broken");
}

TEST(FatalHookDeathTest, HeldStandardErrorComesOutBeforeTheReport) {
    EXPECT_EXIT(
        {
            tui::install_restore_terminal_hook();
            term::hold_stderr_always();
            std::fputs("[order] held while the screen was up\n", stderr);
            std::thread([] { throw std::runtime_error("invariant broken"); }).join();
        },
        ::testing::ExitedWithCode(101),
        "\\[order\\] held while the screen was up\n(.|\n)*fatal error: invariant broken");
    EXPECT_EXIT(
        {
            tui::install_restore_terminal_hook();
            term::hold_stderr_always();
            std::fputs("[ws] held before the crash\n", stderr);
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "\\[ws\\] held before the crash");
}

// Standard error on a pipe that is full and that nobody reads: the report is
// dropped rather than waited on, and the process still ends.
TEST(FatalHookDeathTest, AFullPipeNobodyReadsHoldsNothingUp) {
    EXPECT_EXIT(
        {
            int ends[2];
            if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0) std::_Exit(1);
            // Filled through an opening of its own, so descriptor 2 stays blocking.
            const std::string filler = "/proc/self/fd/" + std::to_string(ends[1]);
            const int fill = ::open(filler.c_str(), O_WRONLY | O_NONBLOCK);
            if (fill < 0) std::_Exit(1);
            const char line[] = "[ws] filling the pipe\n";
            while (::write(fill, line, sizeof line - 1) > 0) {}
            // A hook that waited would be ended by this instead.
            ::alarm(20);
            tui::install_restore_terminal_hook();
            std::thread([] { throw std::runtime_error("invariant broken"); }).join();
        },
        ::testing::ExitedWithCode(101), "");
}

TEST(FatalHookDeathTest, AbortKeepsItsSignal) {
    EXPECT_EXIT(
        {
            tui::install_restore_terminal_hook();
            std::raise(SIGABRT);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace ostrelin::testing
