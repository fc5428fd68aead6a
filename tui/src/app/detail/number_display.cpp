#include "app/detail/number_display.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace ostrelin::tui {

std::string shortest_decimal_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation of a double needs at most ~330 characters.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace ostrelin::tui
