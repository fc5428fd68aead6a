#include "startup/detail/fatal_hook.hpp"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <exception>

#include "term/control.hpp"
#include "term/stderr_hold.hpp"

namespace ostrelin::tui {

namespace {

constexpr int kFatalExitStatus = 101;

void write_report() noexcept {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        std::fputs("fatal error: terminate called without an active exception\n", stderr);
        return;
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fatal error: %s\n", e.what());
    } catch (...) {
        std::fputs("fatal error: unknown exception\n", stderr);
    }
}

void restore_terminal_hook() noexcept {
    term::restore_terminal();
    term::release_stderr_from_signal();
    write_report();
    std::fflush(stderr);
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
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace ostrelin::tui
