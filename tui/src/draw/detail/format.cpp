#include "draw/detail/format.hpp"

#include <charconv>
#include <cmath>

namespace ostrelin::tui {

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Large enough for the longest double in fixed form.
    char text[400];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return {text, end.ptr};
}

std::string fmt_price(std::optional<double> value) { return value ? fixed(*value, 2) : "--"; }

PnlSpan pnl_span(std::optional<double> value) {
    if (!value) return {"--", term::Color::DarkGray};
    return {fixed(*value, 2), *value >= 0 ? term::Color::Green : term::Color::Red};
}

}  // namespace ostrelin::tui
