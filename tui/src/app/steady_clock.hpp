#pragma once
// The monotonic clock the front end's deadlines read, behind a narrow
// interface so that tests move time by hand.

#include <chrono>

namespace ostrelin::tui {

class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// std::chrono::steady_clock.
const SteadyClock& system_steady_clock();

}  // namespace ostrelin::tui
