#pragma once
// Number texts of the status line and the debug sink.

#include <cstdint>
#include <string>

namespace ostrelin::tui {

// Shortest round-trip decimal without exponent: 1 → "1", 2.5 → "2.5",
// 1e16 → "10000000000000000"; "NaN", "inf", "-inf".
std::string shortest_decimal_text(double value);

// Truncation toward zero, saturating at the int64 range; NaN gives 0.
std::int64_t saturating_int64(double value);

}  // namespace ostrelin::tui
