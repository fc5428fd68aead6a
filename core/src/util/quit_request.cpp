#include "util/quit_request.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace ostrelin {

namespace {

std::atomic<bool> g_quit{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int> g_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// write(2) is async-signal-safe. The flag and the descriptor are each stored
// before the other is looked at (sequentially consistent), so a request and
// the descriptor's making, racing, cannot both miss the other.
void signal_wake_fd() noexcept {
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

}  // namespace

void request_quit() noexcept {
    g_quit.store(true);
    signal_wake_fd();
}

bool quit_requested() noexcept { return g_quit.load(std::memory_order_relaxed); }

void clear_quit_request() noexcept {
    g_quit.store(false);
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(fd, &count, sizeof count);
}

int quit_wake_fd() noexcept {
    static const int fd = [] {
        const int made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        g_wake_fd.store(made);
        // A request that came before the descriptor existed.
        if (g_quit.load()) signal_wake_fd();
        return made;
    }();
    return fd;
}

}  // namespace ostrelin
