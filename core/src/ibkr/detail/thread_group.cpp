#include "ibkr/detail/thread_group.hpp"

#include <algorithm>
#include <vector>

namespace ostrelin::ibkr {

ThreadGroup::~ThreadGroup() {
    for (auto& [id, member] : members_)
        if (member.thread.joinable()) member.thread.detach();
}

void ThreadGroup::ended(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        const auto it = members_.find(id);
        if (it == members_.end()) return;  // detached by join_for
        it->second.ended = true;
    }
    changed_.notify_all();
}

bool ThreadGroup::join_for(std::chrono::milliseconds bound) {
    std::vector<std::thread> finished;
    std::vector<std::thread> running;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] {
            return std::ranges::all_of(members_, [](const auto& m) { return m.second.ended; });
        });
        for (auto& [id, member] : members_)
            (member.ended ? finished : running).push_back(std::move(member.thread));
        members_.clear();
    }
    // An ended thread has only its return left to run.
    for (auto& thread : finished) thread.join();
    for (auto& thread : running) thread.detach();
    return running.empty();
}

}  // namespace ostrelin::ibkr
