#pragma once
// Number texts of the status line and the debug sink.

#include <string>

namespace ostrelin::tui {

// Shortest round-trip decimal without exponent: 1 → "1", 2.5 → "2.5",
// 1e16 → "10000000000000000"; "NaN", "inf", "-inf".
std::string shortest_decimal_text(double value);

// Decimals of shortest_decimal_text(value): 418.4 → 1, 0.02 → 2, 12 → 0;
// 0 for NaN and infinities.
int decimal_places(double value);

// A price (or quantity) as the status shows it: with max(2, decimal_places)
// decimals, so at least to the cent; "--" when not finite.
std::string price_text(double value);

// The double nearest to `value` written with `decimals` decimals, so that its
// shortest text is that decimal: 418.41999999999996 at 2 → 418.42. NaN and
// infinities come back unchanged.
double round_to_decimals(double value, int decimals);

}  // namespace ostrelin::tui
