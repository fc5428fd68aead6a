/*
 * Checks format_epoch_ms, which writes milliseconds since the Unix epoch as a UTC second in ISO
 * form, and current_time_text, which formats the second read from a given clock. Milliseconds
 * within a second are dropped. Years past 9999 get a plus sign and years before 0000 a minus sign.
 * Any value it cannot format gives an empty string.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/fixed_clock.hpp"
#include "util/iso_time.hpp"

namespace ostrelin {
namespace {

struct EpochCase {
    std::int64_t ms;
    const char* text;
};

TEST(FormatEpochMs, WritesTheUtcSecondOrNothing) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Negative inputs must be whole seconds: -1000 gives one second before the epoch, while -1 and
    // -1500 fall between seconds and give "". Year zero is written 0000 and the year before it
    // -0001.
    const EpochCase cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {999, "1970-01-01T00:00:00Z"},  // milliseconds dropped, not rounded
        {1'700'000'000'000, "2023-11-14T22:13:20Z"},
        {1'700'000'000'999, "2023-11-14T22:13:20Z"},
        {951'782'400'000, "2000-02-29T00:00:00Z"},
        {-1000, "1969-12-31T23:59:59Z"},
        {-86'400'000, "1969-12-31T00:00:00Z"},
        {-62'135'596'800'000, "0001-01-01T00:00:00Z"},
        {-62'135'596'801'000, "0000-12-31T23:59:59Z"},
        {-62'167'219'201'000, "-0001-12-31T23:59:59Z"},
        {253'402'300'799'000, "9999-12-31T23:59:59Z"},
        {253'402'300'800'000, "+10000-01-01T00:00:00Z"},
        {-1, ""},  // negative and not whole seconds
        {-1500, ""},
        {kMax, ""},  // beyond the calendar
        {kMin, ""},
        {kMin + 808, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_epoch_ms(c.ms), c.text) << c.ms;
    }
}

TEST(FormatEpochMs, CalendarEndsAtItsLastYear) {
    // 262142-12-31T23:59:59Z is the last second with a date.
    const std::int64_t last_second = 8'210'266'876'799;
    EXPECT_EQ(format_epoch_ms(last_second * 1000), "+262142-12-31T23:59:59Z");
    EXPECT_EQ(format_epoch_ms((last_second + 1) * 1000), "");
    const std::int64_t first_second = -8'334'601'228'800;  // -262143-01-01T00:00:00Z
    EXPECT_EQ(format_epoch_ms(first_second * 1000), "-262143-01-01T00:00:00Z");
    EXPECT_EQ(format_epoch_ms((first_second - 1) * 1000), "");
}

TEST(CurrentTimeText, ReadsTheClockToTheSecond) {
    EXPECT_EQ(current_time_text(testing::fixed_clock()), testing::kFixedNowText);
}

}  // namespace
}  // namespace ostrelin
