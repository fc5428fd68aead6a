// Quit signals and the terminal going away: the first one counts, long
// waits are asked to stop, and the run loop's wait is woken until cleared.

#include "term/quit_signals.hpp"

#include <poll.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "util/quit_request.hpp"

namespace ostrelin::term {
namespace {

bool woken() {
    pollfd wake{wakeup_fd(), POLLIN, 0};
    return ::poll(&wake, 1, 0) == 1;
}

// Each in a child process: the handlers and the first signal are the
// process's for good.
TEST(QuitSignalsDeathTest, TheFirstQuitCounts) {
    const struct {
        const char* name;
        int first;  // 0: the terminal went away
        int then;
    } cases[] = {
        {"QUIT, then TERM", SIGQUIT, SIGTERM},
        {"INT, then the terminal went away", SIGINT, 0},
        {"the terminal went away, then TERM", 0, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                catch_quit_signals();
                if (quit_signal() != 0 || quit_requested() || woken()) std::_Exit(1);
                auto quit = [](int signal_number) {
                    if (signal_number == 0) {
                        quit_on_hangup();
                    } else {
                        std::raise(signal_number);
                    }
                };
                quit(c.first);
                const int expected = c.first == 0 ? SIGHUP : c.first;
                if (quit_signal() != expected || !quit_requested() || !woken()) std::_Exit(2);
                clear_wakeups();
                if (woken()) std::_Exit(3);
                quit(c.then);
                if (quit_signal() != expected || !woken()) std::_Exit(4);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace ostrelin::term
