#pragma once
// The time window of the day's order history: New York midnight to now.

#include <chrono>
#include <cstdint>
#include <utility>

namespace ostrelin::tui {

// (from_ms, to_ms) in epoch milliseconds for the instant `now`: from is the
// start of the America/New_York day of `now` (the earlier instant when that
// wall time repeats, to_ms - 18 h when it does not exist).
std::pair<std::int64_t, std::int64_t> today_start_ms_at(std::chrono::system_clock::time_point now);

// today_start_ms_at(now).
std::pair<std::int64_t, std::int64_t> today_start_ms();

}  // namespace ostrelin::tui
