#pragma once
// Number texts of the screen.

#include <optional>
#include <string>

#include "term/style.hpp"

namespace ostrelin::tui {

// The value with `decimals` fixed decimals; NaN shows as "NaN", infinities as "inf".
std::string fixed(double value, int decimals);

// "{:.2}" of the value, or "--" when absent.
std::string fmt_price(std::optional<double> value);

struct PnlSpan {
    std::string text;
    term::Color color;
};

// Two decimals, Green at or above 0, Red below 0 or NaN; "--" in DarkGray when absent.
PnlSpan pnl_span(std::optional<double> value);

}  // namespace ostrelin::tui
