#pragma once
// Small text helpers of the popups' entries.

#include <optional>
#include <string>
#include <string_view>

namespace ostrelin::tui {

// The text without leading and trailing white space.
std::string_view trim(std::string_view text);

// A decimal float of the whole trimmed text ("1", "0.5", ".5", "1e3");
// nullopt for anything else.
std::optional<double> parse_float(std::string_view text);

}  // namespace ostrelin::tui
