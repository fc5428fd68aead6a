#pragma once
// The adapter's threads, joined together within a bound.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ostrelin::ibkr {

class ThreadGroup : public std::enable_shared_from_this<ThreadGroup> {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    // Detaches what is left: the last reference may go on one of its own threads.
    ~ThreadGroup();

    // Runs `body` on a new thread; what the body holds is released before the
    // thread counts as ended. Throws std::system_error when no thread starts.
    template <class Body>
    void start(Body body) {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = next_id_++;
        std::thread thread(&ThreadGroup::group_thread<Body>, shared_from_this(), id,
                           std::move(body));
        members_.emplace(id, Member{std::move(thread), false});
    }

    // Waits at most `bound` for every started thread to end and joins those
    // that did; the others are detached. True when every thread was joined.
    // Never called from one of the group's threads.
    bool join_for(std::chrono::milliseconds bound);

private:
    struct Member {
        std::thread thread;
        bool ended = false;
    };

    // A member's body: runs `body`, then tells the group it has ended.
    template <class Body>
    static void group_thread(const std::shared_ptr<ThreadGroup>& group, std::uint64_t id,
                             Body body) {
        {
            Body run = std::move(body);
            run();
        }
        group->ended(id);
    }
    void ended(std::uint64_t id);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Member> members_;
    std::uint64_t next_id_ = 0;
};

}  // namespace ostrelin::ibkr
