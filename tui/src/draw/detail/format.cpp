#include "draw/detail/format.hpp"

#include <cmath>

#include <fmt/format.h>

namespace ostrelin::tui {

std::string fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return fmt::format("{:.{}f}", value, decimals);
}

std::string fmt_price(std::optional<double> value) { return value ? fixed(*value, 2) : "--"; }

PnlSpan pnl_span(std::optional<double> value) {
    if (!value) return {"--", term::Color::DarkGray};
    return {fixed(*value, 2), *value >= 0 ? term::Color::Green : term::Color::Red};
}

}  // namespace ostrelin::tui
