/*
 * Supplies the real steady clock behind the SteadyClock interface, as one instance built on the
 * first call.
 */
#include "app/steady_clock.hpp"

namespace ostrelin::tui {

namespace {

class SystemSteadyClock final : public SteadyClock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now();
    }
};

}  // namespace

const SteadyClock& system_steady_clock() {
    static const SystemSteadyClock clock;
    return clock;
}

}  // namespace ostrelin::tui
