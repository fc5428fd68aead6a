// A resize is taken once and wakes the run loop's wait, whichever thread the
// signal lands on, even when the parent left it blocked.

#include "term/resize_signal.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "term/quit_signals.hpp"

namespace ostrelin::term {
namespace {

bool woken() {
    pollfd wake{wakeup_fd(), POLLIN, 0};
    return ::poll(&wake, 1, 0) == 1;
}

// In a child process: the handlers and the signal mask are the process's for good.
TEST(ResizeSignalDeathTest, IsTakenOnceAndWakesTheWaitFromAnyThread) {
    EXPECT_EXIT(
        {
            sigset_t resize;
            sigemptyset(&resize);
            sigaddset(&resize, SIGWINCH);
            ::pthread_sigmask(SIG_BLOCK, &resize, nullptr);
            catch_quit_signals();
            follow_resizes();
            if (take_resize() || woken()) std::_Exit(1);

            std::raise(SIGWINCH);
            if (!woken()) std::_Exit(2);
            if (!take_resize() || take_resize()) std::_Exit(3);
            clear_wakeups();

            // The only thread not blocking it takes the signal sent to the
            // process, before its kill returns.
            ::pthread_sigmask(SIG_BLOCK, &resize, nullptr);
            std::thread other([&resize] {
                ::pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
                ::kill(::getpid(), SIGWINCH);
            });
            other.join();
            if (!woken()) std::_Exit(4);
            if (!take_resize() || take_resize()) std::_Exit(5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrelin::term
