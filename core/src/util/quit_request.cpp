#include "util/quit_request.hpp"

#include <atomic>

namespace ostrelin {

namespace {

std::atomic<bool> g_quit{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void request_quit() noexcept { g_quit.store(true, std::memory_order_relaxed); }

bool quit_requested() noexcept { return g_quit.load(std::memory_order_relaxed); }

void clear_quit_request() noexcept { g_quit.store(false, std::memory_order_relaxed); }

}  // namespace ostrelin
