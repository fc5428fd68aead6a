#pragma once
// The adapter's threads, joined together within a bound. They are started
// through JoinHandle, so a quit's join_all_threads sees them too.

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "join_handle.hpp"

namespace ostrelin::ibkr {

class ThreadGroup {
public:
    // Runs `body` on a new thread; what the body holds is released before the
    // thread counts as ended. The error tells why no thread started.
    template <class Body>
    Result<void> start(Body body) {
        std::lock_guard lock(mutex_);
        auto thread = JoinHandle::spawn(std::move(body));
        if (!thread) return fail(thread.error());
        threads_.push_back(std::move(*thread));
        return {};
    }

    // Waits at most `bound` in all for every started thread to end and joins
    // those that did; the others run on. True when every thread was joined.
    bool join_for(std::chrono::milliseconds bound);

private:
    std::mutex mutex_;
    std::vector<JoinHandle> threads_;
};

}  // namespace ostrelin::ibkr
