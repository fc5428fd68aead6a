#include "term/quit_signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ostrelin::term {

namespace {

std::atomic<int> g_signal{0};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};

extern "C" void on_quit_signal(int signal_number) {
    const int saved_errno = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, signal_number);
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t n = ::write(g_wake_write.load(), &byte, 1);
    errno = saved_errno;
}

}  // namespace

void catch_quit_signals() {
    if (g_wake_read.load() >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wake_write = ends[1];
    g_wake_read = ends[0];
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        // Other threads' reads and writes go on; the input wait (poll) returns.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

int quit_signal() noexcept { return g_signal.load(); }

int quit_wake_fd() noexcept { return g_wake_read.load(); }

int quit_signal_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (quit_signal() == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd wake{quit_wake_fd(), POLLIN, 0};
        ::poll(&wake, quit_wake_fd() >= 0 ? 1 : 0, 10);
    }
    return quit_signal();
}

}  // namespace ostrelin::term
