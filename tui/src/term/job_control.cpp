#include "term/job_control.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>

#include "term/control.hpp"
#include "term/detail/wakeup.hpp"

namespace ostrelin::term {

namespace {

std::atomic<bool> g_redraw{false};
std::atomic<bool> g_following{false};

void take_terminal_again() noexcept {
    if (!resume_terminal()) return;
    g_redraw = true;
    wake_input_wait();
}

void set_handler(int signal_number, void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

extern "C" void on_stop(int) {
    const int saved_errno = errno;
    suspend_terminal();
    // The stop itself is the default action; the signal is blocked while
    // this handler runs, so it stops the program once it is unblocked.
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    // Continued, or never stopped (the stop is discarded in a process group
    // that no shell controls).
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    set_handler(SIGTSTP, on_stop);
    take_terminal_again();
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    const int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

}  // namespace

void follow_job_control() {
    if (g_following.exchange(true)) return;
    set_handler(SIGTSTP, on_stop);
    set_handler(SIGCONT, on_continue);
}

bool take_redraw_request() noexcept { return g_redraw.exchange(false); }

}  // namespace ostrelin::term
