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
    // thread counts as ended. Throws std::system_error when no thread starts.
    template <class Body>
    void start(Body body) {
        std::lock_guard lock(mutex_);
        threads_.push_back(JoinHandle::spawn(std::move(body)));
    }

    // Waits at most `bound` in all for every started thread to end and joins
    // those that did; the others run on. True when every thread was joined.
    bool join_for(std::chrono::milliseconds bound);

private:
    std::mutex mutex_;
    std::vector<JoinHandle> threads_;
};

}  // namespace ostrelin::ibkr
