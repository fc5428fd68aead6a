#include "term/resize_signal.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>

#include "term/detail/wakeup.hpp"

namespace ostrelin::term {

namespace {

std::atomic<bool> g_resized{false};

extern "C" void on_resize(int) {
    const int saved_errno = errno;
    g_resized = true;
    wake_input_wait();
    errno = saved_errno;
}

}  // namespace

void follow_resizes() {
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    // Other threads' reads and writes restart; the input wait ends anyway.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
    // A mask inherited from the parent would keep every resize from us.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    ::pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
}

bool take_resize() noexcept { return g_resized.exchange(false); }

}  // namespace ostrelin::term
