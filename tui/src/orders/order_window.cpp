#include "orders/order_window.hpp"

#include <date/tz.h>

namespace ostrelin::tui {

namespace {

constexpr std::int64_t kFallbackWindowMs = 64'800'000;

}  // namespace

std::pair<std::int64_t, std::int64_t> today_start_ms_at(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto now_ms = time_point_cast<milliseconds>(now);
    const std::int64_t to_ms = now_ms.time_since_epoch().count();
    try {
        const date::time_zone* zone = date::locate_zone("America/New_York");
        const auto local = zone->to_local(now_ms);
        const auto midnight = date::floor<date::days>(local);
        const date::local_info info = zone->get_info(midnight);
        switch (info.result) {
            case date::local_info::unique:
            case date::local_info::ambiguous: {
                // The first offset is the one in force before the transition: the earlier instant.
                const auto start = midnight.time_since_epoch() - info.first.offset;
                return {duration_cast<milliseconds>(start).count(), to_ms};
            }
            case date::local_info::nonexistent: break;
        }
    } catch (const std::exception&) {
        // No time-zone data: fall through to the fixed window.
    }
    return {to_ms - kFallbackWindowMs, to_ms};
}

std::pair<std::int64_t, std::int64_t> today_start_ms() {
    return today_start_ms_at(std::chrono::system_clock::now());
}

}  // namespace ostrelin::tui
