/*
 * Sleeps in slices of at most kQuitPoll, since a quit request brings no wake-up, while a stop on
 * the token wakes the wait at once.
 */
#include "net/stop.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace ostrelin::net {

bool sleep_unless_stopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    while (!stop_requested(stop)) {
        const auto now = Clock::now();
        if (now >= end) return true;
        // The predicate never holds, so each wait ends only on the token's stop or at the slice's
        // end.
        woken.wait_until(lock, stop, std::min(end, now + kQuitPoll), [] { return false; });
    }
    return false;
}

}  // namespace ostrelin::net
