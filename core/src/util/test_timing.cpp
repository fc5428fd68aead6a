/*
 * Reads a cap on waits from OSTRELIN_TEST_TIMING_CAP_MS once per process; capped_for_tests then
 * shortens any longer wait to that cap.
 */
#include "util/test_timing.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ostrelin {

namespace {

std::optional<std::chrono::milliseconds> read_cap() {
    const char* text = std::getenv("OSTRELIN_TEST_TIMING_CAP_MS");
    if (!text) return std::nullopt;
    const std::string_view view(text);
    long long ms = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), ms);
    // Trailing text, an empty value, or zero and below leave waits uncapped; "250ms", for example,
    // is refused.
    if (ec != std::errc{} || end != view.data() + view.size() || ms <= 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

}  // namespace

std::optional<std::chrono::milliseconds> test_timing_cap() {
    static const std::optional<std::chrono::milliseconds> cap = read_cap();
    return cap;
}

std::chrono::milliseconds capped_for_tests(std::chrono::milliseconds wait) {
    const auto cap = test_timing_cap();
    return cap && *cap < wait ? *cap : wait;
}

}  // namespace ostrelin
