#include "draw/detail/format.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrelin::tui {

bool shown_number(double value) {
    return std::isfinite(value) && std::fabs(value) < std::numeric_limits<double>::max();
}

std::string fixed(double value, int decimals) {
    if (!shown_number(value)) return "--";
    // Large enough for the longest double in fixed form.
    char text[400];
    // Adding 0 turns -0 into 0, which has no sign to show.
    const auto end =
        std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::fixed, decimals);
    return {text, end.ptr};
}

std::string fmt_price(std::optional<double> value) { return value ? fixed(*value, 2) : "--"; }

PnlSpan pnl_span(std::optional<double> value) {
    if (!value || !shown_number(*value)) return {"--", term::Color::DarkGray};
    return {fixed(*value, 2), *value >= 0 ? term::Color::Green : term::Color::Red};
}

}  // namespace ostrelin::tui
