/*
 * Gives the process one UtcClock backed by std::chrono::system_clock, built on the first call and
 * then returned by reference.
 */
#include "util/clock.hpp"

namespace ostrelin {

namespace {
class SystemUtcClock final : public UtcClock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::now();
    }
};
}  // namespace

const UtcClock& system_utc_clock() {
    static const SystemUtcClock clock;
    return clock;
}

}  // namespace ostrelin
