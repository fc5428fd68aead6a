/*
 * A UtcClock that returns the instant it was built with from every now() call, so output that
 * stamps the current time comes out the same on each run.
 */
#pragma once
// A clock that always reads the same instant.

#include <chrono>

#include "util/clock.hpp"

namespace ostrelin::testing {

class FixedClock final : public UtcClock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point at) : at_(at) {}
    std::chrono::system_clock::time_point now() const override { return at_; }

private:
    std::chrono::system_clock::time_point at_;
};

// 2026-12-15T04:30:00.750Z
inline const FixedClock& fixed_clock() {
    // A function-local static: built once on the first call and then shared by every caller.
    static const FixedClock clock(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'309'000'750)));
    return clock;
}
inline constexpr const char* kFixedNowText = "2026-12-15T04:30:00Z";

}  // namespace ostrelin::testing
