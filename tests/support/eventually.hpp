#pragma once
// Waiting in tests on a condition, never on a fixed time.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace ostrelin::testing {

// Checks `holds` until it is true or `limit` has passed; whether it held.
// The pause between checks starts at a millisecond and grows, so a quick
// condition is seen at once and a slow one (a tmux capture per check) costs
// little. The limit is generous: it only ends a test that already failed.
inline bool eventually(const std::function<bool()>& holds,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::chrono::milliseconds pause{1};
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return holds();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(32));
    }
    return true;
}

}  // namespace ostrelin::testing
