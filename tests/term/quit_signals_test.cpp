// Quit signals and the terminal going away: the first one counts, long
// waits are asked to stop, and the run loop's wait is woken until cleared.
// Once the quit is under way, the next quit signal ends the process at once.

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

// 0 stands for the terminal going away without a signal, -1 for a quit by q.
void quit(int how) {
    if (how == 0) {
        quit_on_hangup();
    } else if (how == -1) {
        quit_begins();
    } else {
        std::raise(how);
    }
}

// Each in a child process: the handlers and the first signal are the
// process's for good. The child exits 0 when the quit went on, else the
// signal's 128 + number shows that it ended at once.
TEST(QuitSignalsDeathTest, TheFirstQuitCountsAndTheNextEndsAtOnce) {
    const struct {
        const char* name;
        int first;
        int then;
        int exit_status;
    } cases[] = {
        {"QUIT, then TERM", SIGQUIT, SIGTERM, 128 + SIGTERM},
        {"INT, then the terminal went away", SIGINT, 0, 0},
        {"the terminal went away, then TERM", 0, SIGTERM, 128 + SIGTERM},
        {"the terminal went away, then its hang-up", 0, SIGHUP, 0},
        {"HUP, then HUP", SIGHUP, SIGHUP, 128 + SIGHUP},
        {"q, then INT", -1, SIGINT, 128 + SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                catch_quit_signals();
                if (quit_signal() != 0 || quit_requested() || woken()) std::_Exit(1);
                quit(c.first);
                const int expected = c.first == 0 ? SIGHUP : c.first;
                if (c.first != -1) {
                    if (quit_signal() != expected || !quit_requested() || !woken()) std::_Exit(2);
                    clear_wakeups();
                    if (woken()) std::_Exit(3);
                }
                quit(c.then);
                if (c.first != -1 && (quit_signal() != expected || !woken())) std::_Exit(4);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(c.exit_status), "");
    }
}

}  // namespace
}  // namespace ostrelin::term
