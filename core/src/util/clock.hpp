#pragma once
// The wall clock behind a narrow interface, so code that reads it stays testable.

#include <chrono>

namespace ostrelin {

class UtcClock {
public:
    virtual ~UtcClock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

// The process's system clock.
const UtcClock& system_utc_clock();

}  // namespace ostrelin
