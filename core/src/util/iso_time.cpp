#include "util/iso_time.hpp"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

namespace ostrelin {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian), valid for
// every day whose year lies in the calendar range.
UtcDateTime civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    UtcDateTime out;
    out.year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.month = static_cast<unsigned>(month);
    out.day = static_cast<unsigned>(day);
    return out;
}

}  // namespace

std::optional<UtcDateTime> utc_from_epoch_ms(std::int64_t ms) {
    const std::int64_t seconds = ms / 1000;
    const std::int64_t remainder = ms - seconds * 1000;
    // A negative remainder wraps to a huge unsigned count, which no second holds.
    const auto nanos =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(remainder) * 1'000'000u);
    if (nanos >= 2'000'000'000u) return std::nullopt;
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    // Days far outside the calendar would overflow the civil conversion.
    constexpr std::int64_t kDayBound = 400 * 366 * 1000;
    if (days > kDayBound || days < -kDayBound) return std::nullopt;
    UtcDateTime out = civil_from_days(days);
    if (out.year < kMinYear || out.year > kMaxYear) return std::nullopt;
    const std::int64_t of_day = seconds - days * kSecondsPerDay;
    out.hour = static_cast<unsigned>(of_day / 3600);
    out.minute = static_cast<unsigned>(of_day / 60 % 60);
    out.second = static_cast<unsigned>(of_day % 60);
    return out;
}

std::string format_timestamp_iso(const UtcDateTime& time) {
    const bool two_digits = time.month < 100 && time.day < 100 && time.hour < 100 &&
                            time.minute < 100 && time.second < 100;
    if (two_digits && time.year >= 0 && time.year <= 9999) {
        // Written by hand: every order of a stream message carries up to two of
        // these, and fmt's format parsing cost more than reading the order.
        std::string out = "0000-00-00T00:00:00Z";
        const auto put = [&out](std::size_t at, std::uint64_t value, std::size_t width) {
            for (std::size_t i = width; i-- > 0; value /= 10)
                out[at + i] = static_cast<char>('0' + value % 10);
        };
        put(0, static_cast<std::uint64_t>(time.year), 4);
        put(5, time.month, 2);
        put(8, time.day, 2);
        put(11, time.hour, 2);
        put(14, time.minute, 2);
        put(17, time.second, 2);
        return out;
    }
    std::string year;
    if (time.year >= 0 && time.year <= 9999) {
        year = fmt::format("{:04}", time.year);
    } else {
        year = fmt::format("{}{:04}", time.year < 0 ? '-' : '+', std::llabs(time.year));
    }
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, time.month, time.day, time.hour,
                       time.minute, time.second);
}

std::string format_epoch_ms(std::int64_t ms) {
    const auto time = utc_from_epoch_ms(ms);
    return time ? format_timestamp_iso(*time) : std::string();
}

std::string current_time_text(const UtcClock& clock) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(clock.now());
    return format_epoch_ms(seconds.time_since_epoch().count() * 1000);
}

}  // namespace ostrelin
