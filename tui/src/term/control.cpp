#include "term/control.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace ostrelin::term {

namespace {

// What restore_terminal() must undo. Plain data and lock-free atomics, so a
// signal handler may read them.
termios g_saved_termios;
termios g_raw_termios;
std::atomic<bool> g_raw{false};
std::atomic<bool> g_alternate{false};
// What suspend_terminal gave back for a stop.
std::atomic<bool> g_raw_before_stop{false};
std::atomic<bool> g_alternate_before_stop{false};

static_assert(std::atomic<bool>::is_always_lock_free);

Error io_error(const char* what, int err) {
    return Error::io(std::string(what) + ": " + std::strerror(err));
}

// Loops over short writes; the async-signal-safe core of write_stdout.
bool write_all(const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

Result<void> write_sequence(std::string_view seq, std::atomic<bool>& flag, bool value) {
    if (auto r = write_stdout(seq); !r) return r;
    flag = value;
    return {};
}

}  // namespace

Result<void> write_stdout(std::string_view bytes) {
    if (!write_all(bytes.data(), bytes.size()))
        return fail(io_error("writing to the terminal failed", errno));
    return {};
}

Result<void> enable_raw_mode() {
    if (g_raw) return {};
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return fail(io_error("reading terminal settings failed", errno));
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_saved_termios = saved;
    g_raw_termios = raw;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return fail(io_error("enabling raw mode failed", errno));
    g_raw = true;
    return {};
}

Result<void> disable_raw_mode() {
    if (!g_raw) return {};
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios) != 0) {
        return fail(io_error("disabling raw mode failed", errno));
    }
    g_raw = false;
    return {};
}

Result<void> enter_alternate_screen() { return write_sequence("\x1b[?1049h", g_alternate, true); }
Result<void> leave_alternate_screen() { return write_sequence("\x1b[?1049l", g_alternate, false); }

Result<void> flush() {
    if (std::fflush(stdout) != 0) return fail(io_error("flushing standard output failed", errno));
    return {};
}

namespace {

void give_back(bool was_raw, bool was_alternate) noexcept {
    if (was_raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    if (was_raw || was_alternate) {
        // The drawing terminal may have left a style set and the cursor hidden.
        constexpr std::string_view reset = "\x1b[0m\x1b[?25h";
        write_all(reset.data(), reset.size());
    }
    if (was_alternate) {
        constexpr std::string_view leave = "\x1b[?1049l";
        write_all(leave.data(), leave.size());
    }
}

}  // namespace

void restore_terminal() noexcept {
    const bool was_raw = g_raw.exchange(false);
    const bool was_alternate = g_alternate.exchange(false);
    give_back(was_raw, was_alternate);
}

void suspend_terminal() noexcept {
    const bool was_raw = g_raw.exchange(false);
    const bool was_alternate = g_alternate.exchange(false);
    if (was_raw) g_raw_before_stop = true;
    if (was_alternate) g_alternate_before_stop = true;
    give_back(was_raw, was_alternate);
}

bool resume_terminal() noexcept {
    // A stop by SIGSTOP gave nothing back, but the shell may have changed
    // the settings meanwhile: what is still on is taken again too.
    const bool raw = g_raw_before_stop.exchange(false) || g_raw.load();
    const bool alternate = g_alternate_before_stop.exchange(false) || g_alternate.load();
    if (raw) {
        // From the background this stops the program until it is brought
        // to the foreground, and then goes on.
        while (::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_termios) != 0 && errno == EINTR) {}
        g_raw = true;
    }
    if (alternate) {
        constexpr std::string_view enter = "\x1b[?1049h\x1b[?25l";
        write_all(enter.data(), enter.size());
        g_alternate = true;
    }
    return raw || alternate;
}

}  // namespace ostrelin::term
