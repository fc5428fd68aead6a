#pragma once
// Number texts as TWS sends them.

#include <optional>
#include <string_view>

namespace ostrelin::tws {

// The whole text as a double, a leading "+" allowed; nullopt otherwise. A
// value beyond the double range is ±infinity; one too small for it (1e-400)
// is ±0, as the nearest double is.
std::optional<double> parse_number(std::string_view text);

}  // namespace ostrelin::tws
