/*
 * Joins every started thread against one shared deadline, so the whole join takes at most the
 * bound rather than the bound once per thread.
 */
#include "ibkr/detail/thread_group.hpp"

#include <algorithm>

namespace ostrelin::ibkr {

bool ThreadGroup::join_for(std::chrono::milliseconds bound) {
    std::vector<JoinHandle> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all = true;
    for (const JoinHandle& thread : threads) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The join comes first in the && so every thread is still joined after one has timed out.
        all = thread.join_for(std::max(left, std::chrono::milliseconds{0})) && all;
    }
    return all;
}

}  // namespace ostrelin::ibkr
