#pragma once
// Number texts of the status line and the debug sink.

#include <string>

namespace ostrelin::tui {

// Shortest round-trip decimal without exponent: 1 → "1", 2.5 → "2.5",
// 1e16 → "10000000000000000"; "NaN", "inf", "-inf".
std::string shortest_decimal_text(double value);

}  // namespace ostrelin::tui
