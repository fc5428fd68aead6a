/*
 * Hooks std::terminate and four crash signals so the terminal is restored and held standard error
 * released before anything else. On terminate, the current exception's message goes to standard
 * error without blocking and the process ends through _exit with status 101, running no exit
 * handlers. On a signal the default action is put back and the signal raised again, so the process
 * ends as that signal would end it.
 */
#include "startup/detail/fatal_hook.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <exception>
#include <string_view>

#include "term/control.hpp"
#include "term/stderr_hold.hpp"

namespace ostrelin::tui {

namespace {

constexpr int kFatalExitStatus = 101;

// Writes what standard error takes now and drops the rest, so a pipe whose
// reader has stopped never holds up the end: a write waits only when poll
// said there is room, and a pipe with room takes PIPE_BUF bytes whole.
void write_without_waiting(std::string_view text) noexcept {
    while (!text.empty()) {
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        // A zero timeout: poll never waits, and no room means the rest is dropped.
        if (::poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return;
        const std::size_t size = std::min<std::size_t>(text.size(), PIPE_BUF);
        // MSG_NOSIGNAL turns a vanished socket reader into EPIPE rather than SIGPIPE; when
        // standard error is not a socket, the ENOTSOCK falls back to write.
        ssize_t written = ::send(STDERR_FILENO, text.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) written = ::write(STDERR_FILENO, text.data(), size);
        if (written < 0) {
            // An interrupted write is retried with the same chunk.
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void write_report() noexcept {
    const std::exception_ptr current = std::current_exception();
    // No exception is current when terminate was called directly.
    if (!current) {
        write_without_waiting("fatal error: terminate called without an active exception\n");
        return;
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        write_without_waiting("fatal error: ");
        write_without_waiting(e.what());
        write_without_waiting("\n");
    } catch (...) {
        write_without_waiting("fatal error: unknown exception\n");
    }
}

void restore_terminal_hook() noexcept {
    term::restore_terminal();
    term::release_stderr_from_signal();
    write_report();
    _exit(kFatalExitStatus);
}

extern "C" void restore_on_signal(int signal_number) {
    term::restore_terminal();
    term::release_stderr_from_signal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_restore_terminal_hook() {
    std::set_terminate(restore_terminal_hook);
    for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        struct sigaction action {};
        action.sa_handler = restore_on_signal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND resets to the default on entry and SA_NODEFER keeps the signal unblocked,
        // so the raise inside the handler takes effect at once.
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace ostrelin::tui
