#include "app/detail/number_display.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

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

int decimal_places(double value) {
    if (!std::isfinite(value)) return 0;
    const std::string text = shortest_decimal_text(value);
    const std::size_t point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

std::string price_text(double value) {
    if (!std::isfinite(value)) return "--";
    return fmt::format("{:.{}f}", value, std::max(2, decimal_places(value)));
}

double round_to_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Through the decimal text: exact however large the value, where scaling
    // by a power of ten would round twice.
    const std::string text = fmt::format("{:.{}f}", value, decimals);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

}  // namespace ostrelin::tui
