#pragma once
// UTC time texts of the form "%Y-%m-%dT%H:%M:%SZ".

#include <cstdint>
#include <optional>
#include <string>

#include "util/clock.hpp"

namespace ostrelin {

struct UtcDateTime {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;

    bool operator==(const UtcDateTime&) const = default;
};

// The calendar range of dates: years -262143 to 262142.
inline constexpr std::int64_t kMinYear = -262143;
inline constexpr std::int64_t kMaxYear = 262142;

// The UTC second that `ms` milliseconds since the epoch fall in, or nothing
// when the count has no date (negative and not whole seconds, or outside the
// calendar range).
std::optional<UtcDateTime> utc_from_epoch_ms(std::int64_t ms);

// "%Y-%m-%dT%H:%M:%SZ"; the year has at least four digits, and a sign when it
// lies outside 0..9999.
std::string format_timestamp_iso(const UtcDateTime& time);

// The text of utc_from_epoch_ms, or the empty text when it has no date.
std::string format_epoch_ms(std::int64_t ms);

// The clock's current UTC second as format_timestamp_iso writes it.
std::string current_time_text(const UtcClock& clock);

}  // namespace ostrelin
