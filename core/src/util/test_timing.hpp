#pragma once
// For end-to-end tests only: OSTRELIN_TEST_TIMING_CAP_MS, when set to a whole
// number of milliseconds above 0, caps the connect and stream waits that are
// always sat out, so the real program runs its sequences quickly. Unset,
// nothing changes.

#include <chrono>
#include <optional>

namespace ostrelin {

// Read once, at the first call.
std::optional<std::chrono::milliseconds> test_timing_cap();

// `wait`, or the cap when one is set and shorter.
std::chrono::milliseconds capped_for_tests(std::chrono::milliseconds wait);

}  // namespace ostrelin
