#include "term/quit_signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "term/control.hpp"
#include "term/detail/wakeup.hpp"
#include "term/stderr_hold.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::term {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_quitting{false};
// A terminal found gone: its SIGHUP may still be on the way.
std::atomic<bool> g_hangup_expected{false};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
// Set after each write to the wake-up pipe, so that clear_wakeups reads the
// pipe only when something was written: every turn would pay for the read.
std::atomic<bool> g_woken{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void record_quit(int signal_number) noexcept {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal_number);
    request_quit();
    wake_input_wait();
}

[[noreturn]] void end_at_once(int signal_number) noexcept {
    restore_terminal();
    release_stderr_from_signal();
    ::_exit(128 + signal_number);
}

extern "C" void on_quit_signal(int signal_number) {
    const int saved_errno = errno;
    const bool same_hangup = signal_number == SIGHUP && g_hangup_expected.exchange(false);
    if (!same_hangup && (g_quitting.load() || g_signal.load() != 0)) end_at_once(signal_number);
    record_quit(signal_number);
    errno = saved_errno;
}

}  // namespace

void wake_input_wait() noexcept {
    const int fd = g_wake_write.load();
    if (fd < 0) return;
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    g_woken = true;
}

void catch_quit_signals() {
    if (g_wake_read.load() >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wake_write = ends[1];
    g_wake_read = ends[0];
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        // Other threads' reads and writes go on; the input wait (poll) returns.
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

int quit_signal() noexcept { return g_signal.load(); }

void quit_on_hangup() noexcept {
    g_hangup_expected = true;
    record_quit(SIGHUP);
}

void quit_begins() noexcept { g_quitting = true; }

int wakeup_fd() noexcept { return g_wake_read.load(); }

void clear_wakeups() noexcept {
    const int fd = g_wake_read.load();
    // A byte written after this exchange sets the flag again for the next call.
    if (fd < 0 || !g_woken.exchange(false)) return;
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {}
}

}  // namespace ostrelin::term
