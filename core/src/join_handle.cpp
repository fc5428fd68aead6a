#include "join_handle.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace ostrelin {

struct JoinHandle::State {
    std::thread thread;
    bool finished = false;
};

namespace {

// One lock for every started thread: starts, ends and joins are rare.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<JoinHandle::State>> threads;
};

// Never destroyed: threads may end while the exit handlers run.
Registry& registry() {
    static auto* const instance = new Registry;
    return *instance;
}

// Takes the threads of finished bodies out of the registry, to be joined
// without the lock (their end is then a matter of moments).
std::vector<std::thread> take_finished(Registry& r) {
    std::vector<std::thread> done;
    std::erase_if(r.threads, [&](const auto& state) {
        if (!state->finished) return false;
        done.push_back(std::move(state->thread));
        return true;
    });
    return done;
}

void join_each(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
}

// A spawned thread's body: runs `body`, then tells its end.
void joinable_thread(Registry& r, const std::shared_ptr<JoinHandle::State>& state,
                     std::move_only_function<void()> body) {
    {
        // The body's captures go with it, before its end is told.
        auto owned = std::move(body);
        owned();
    }
    {
        std::lock_guard lock(r.mutex);
        state->finished = true;
    }
    r.changed.notify_all();
}

}  // namespace

Result<JoinHandle> JoinHandle::spawn(std::move_only_function<void()> body) {
    Registry& r = registry();
    auto state = std::make_shared<State>();
    std::vector<std::thread> finished;
    std::optional<Error> failed;
    {
        std::lock_guard lock(r.mutex);
        // Finished threads nobody joined are joined here, so that a long
        // session does not keep their stacks.
        finished = take_finished(r);
        // Room first: once the thread runs, nothing here may throw.
        r.threads.reserve(r.threads.size() + 1);
        try {
            // The thread records its end under the lock, so it cannot end
            // before its std::thread is stored.
            state->thread = std::thread([&r, state, body = std::move(body)]() mutable {
                joinable_thread(r, state, std::move(body));
            });
            r.threads.push_back(state);
        } catch (const std::system_error& e) {
            failed = Error::io(fmt::format("could not start a thread: {}", e.what()));
        }
    }
    // Joined on both ways out: a joinable std::thread destroyed unjoined
    // would end the process.
    join_each(finished);
    if (failed) return fail(std::move(*failed));
    return JoinHandle(std::move(state));
}

bool JoinHandle::join_for(std::chrono::milliseconds bound) const {
    if (!state_) return true;
    Registry& r = registry();
    std::thread thread;
    {
        std::unique_lock lock(r.mutex);
        if (state_->thread.get_id() == std::this_thread::get_id()) return false;
        if (!r.changed.wait_for(lock, bound, [&] { return state_->finished; })) return false;
        thread = std::move(state_->thread);
        std::erase(r.threads, state_);
    }
    if (thread.joinable()) thread.join();
    return true;
}

bool JoinHandle::finished() const {
    if (!state_) return true;
    std::lock_guard lock(registry().mutex);
    return state_->finished;
}

bool join_all_threads(std::chrono::milliseconds bound) {
    Registry& r = registry();
    std::vector<std::thread> finished;
    bool all = false;
    {
        std::unique_lock lock(r.mutex);
        all = r.changed.wait_for(lock, bound, [&] {
            return std::ranges::all_of(r.threads,
                                       [](const auto& state) { return state->finished; });
        });
        finished = take_finished(r);
    }
    join_each(finished);
    return all;
}

}  // namespace ostrelin
