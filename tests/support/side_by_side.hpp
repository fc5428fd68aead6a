#pragma once
// Repetitions of a test that share nothing, run at the same time: they cost
// the time of the slowest one.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace ostrelin::testing {

// Runs `body(i)` for every i below `runs`, each on a thread of its own.
// Assertions in `body` are reported as from the test itself.
inline void side_by_side(std::size_t runs, const std::function<void(std::size_t)>& body) {
    std::vector<std::thread> threads;
    threads.reserve(runs);
    for (std::size_t i = 0; i < runs; ++i) threads.emplace_back(body, i);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace ostrelin::testing
