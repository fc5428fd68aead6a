// The fatal-error hook: an escaping exception on any thread ends the process
// with 101 and its report; a fatal signal keeps its default action.

#include <csignal>
#include <cstdio>
#include <stdexcept>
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
