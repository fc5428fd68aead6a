// The order-history window: New York midnight across daylight-saving changes.

#include <gtest/gtest.h>

#include <date/date.h>
#include <date/tz.h>

#include "orders/order_window.hpp"

namespace ostrelin::testing {
namespace {

using namespace std::chrono;

// The UTC instant of a New York wall time that exists once.
system_clock::time_point new_york(date::year_month_day day, hours h, minutes m) {
    const auto* zone = date::locate_zone("America/New_York");
    // to_sys without a choose argument throws for a wall time that falls in a gap or is repeated,
    // so every case must use a time that exists once.
    return zone->to_sys(date::local_days{day} + h + m);
}

TEST(OrderWindow, StartsAtNewYorkMidnight) {
    using date::March, date::November, date::July;
    struct Case {
        const char* name;
        date::year_month_day day;
        hours h;
        minutes m;
        minutes expected_length;
    };
    const Case cases[] = {
        {"JustAfterMidnight", date::year{2026} / July / 14, 0h, 30min, 30min},
        {"LateSummerEvening", date::year{2026} / July / 14, 23h, 59min, 23h + 59min},
        {"FallBackDay", date::year{2026} / November / 1, 23h, 59min, 24h + 59min},
        {"SpringForwardDay", date::year{2026} / March / 8, 23h, 59min, 22h + 59min},
    };
    // Expected lengths are real time elapsed since local midnight. On the fall-back day the
    // repeated hour puts 23:59 at 24h59m after midnight, and on the spring-forward day the lost
    // hour puts it at 22h59m.
    for (const Case& c : cases) {
        // The extra 123 ms shows that the window ends at now to the millisecond and is not cut
        // back to the whole second.
        const auto now = new_york(c.day, c.h, c.m) + 123ms;
        const auto [from_ms, to_ms] = tui::today_start_ms_at(now);
        EXPECT_EQ(to_ms, duration_cast<milliseconds>(now.time_since_epoch()).count()) << c.name;
        EXPECT_EQ(to_ms - from_ms, duration_cast<milliseconds>(c.expected_length).count() + 123)
            << c.name;
    }
}

TEST(OrderWindow, UtcDateAheadOfNewYorkStillUsesTheNewYorkDay) {
    // 02:00 UTC on July 15 is 22:00 on July 14 in New York.
    const auto now = date::sys_days{date::year{2026} / date::July / 15} + 2h;
    const auto [from_ms, to_ms] = tui::today_start_ms_at(now);
    EXPECT_EQ(to_ms - from_ms, duration_cast<milliseconds>(22h).count());
}

}  // namespace
}  // namespace ostrelin::testing
