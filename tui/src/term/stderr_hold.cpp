#include "term/stderr_hold.hpp"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "log_sink.hpp"
#include "term/detail/held_lines.hpp"

namespace ostrelin::term {

namespace {

// Plain data and lock-free atomics, so the fatal-error handler may use them.
std::atomic<int> g_saved_fd{-1};
std::atomic<int> g_pipe_fd{-1};
HeldLines* g_held = nullptr;
// Held by the drain thread only around an append; a spin lock because the
// fatal-error handler cannot take a mutex.
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;
// Set once the drain thread has read the pipe to its end.
std::atomic<bool> g_drained{false};
// A pointer, so that no thread object is left to destroy at exit.
std::thread* g_drain = nullptr;

void write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The drain thread: holds what is written to the pipe until its end.
void stderr_drain_thread(int pipe_fd, HeldLines* held) {
    char bytes[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(pipe_fd, bytes, sizeof bytes);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            g_drained = true;
            return;
        }
        while (g_busy.test_and_set(std::memory_order_acquire)) {}
        held->append(std::string_view(bytes, static_cast<std::size_t>(n)));
        g_busy.clear(std::memory_order_release);
    }
}

void write_held(int fd, const HeldLines& held) noexcept {
    if (held.dropped() > 0) {
        char note[kDroppedLinesNoteSize];
        write_all(fd, note, dropped_lines_note(held.dropped(), note));
    }
    held.for_each_piece([fd](const char* data, std::size_t size) { write_all(fd, data, size); });
}

}  // namespace

void hold_stderr() {
    if (::isatty(STDERR_FILENO) == 1) hold_stderr_always();
}

void hold_stderr_always(std::size_t capacity) {
    if (g_saved_fd.load() >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
        if (saved >= 0) ::close(saved);
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    // Descriptor 2 is now the only write end, so the drain ends when it is
    // pointed back.
    ::close(ends[1]);
    g_held = new HeldLines(capacity);
    g_drained = false;
    g_pipe_fd = ends[0];
    g_saved_fd = saved;
    g_drain = new std::thread(stderr_drain_thread, ends[0], g_held);
}

void release_stderr() {
    const int saved = g_saved_fd.exchange(-1);
    if (saved < 0) return;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    const std::unique_ptr<std::thread> drain_thread(std::exchange(g_drain, nullptr));
    drain_thread->join();
    const std::unique_ptr<HeldLines> held(std::exchange(g_held, nullptr));
    write_held(STDERR_FILENO, *held);
    ::close(g_pipe_fd.exchange(-1));
}

void release_stderr_from_signal() noexcept {
    const int saved = g_saved_fd.exchange(-1);
    if (saved < 0) return;
    ::dup2(saved, STDERR_FILENO);
    // The pipe has no writer left: the drain thread reads it to its end,
    // unless it is the thread that failed, so the wait is bounded.
    for (int waited_ms = 0; waited_ms < 200 && !g_drained.load(); ++waited_ms) {
        const timespec one_ms{0, 1'000'000};
        ::nanosleep(&one_ms, nullptr);
    }
    bool locked = false;
    for (int attempt = 0; attempt < 1'000'000 && !locked; ++attempt)
        locked = !g_busy.test_and_set(std::memory_order_acquire);
    write_held(STDERR_FILENO, *g_held);
    // What a stuck drain thread has not read.
    const int pipe_fd = g_pipe_fd.load();
    ::fcntl(pipe_fd, F_SETFL, O_NONBLOCK);
    char bytes[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fd, bytes, sizeof bytes);
        if (n > 0) {
            write_all(STDERR_FILENO, bytes, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (locked) g_busy.clear(std::memory_order_release);
}

}  // namespace ostrelin::term
