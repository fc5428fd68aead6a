#pragma once
// Number texts of the screen.

#include <optional>
#include <string>

#include "term/style.hpp"

namespace ostrelin::tui {

// Whether `value` is an amount the screen can show: NaN, the infinities and
// ±DBL_MAX (the TWS API's "unset") are not.
bool shown_number(double value);

// The value with `decimals` fixed decimals (-0 as 0); "--" when it is not a
// shown number.
std::string fixed(double value, int decimals);

// "{:.2}" of the value, or "--" when absent or not a shown number.
std::string fmt_price(std::optional<double> value);

struct PnlSpan {
    std::string text;
    term::Color color;
};

// Two decimals, Green at or above 0, Red below 0; "--" in DarkGray when absent
// or not a shown number.
PnlSpan pnl_span(std::optional<double> value);

}  // namespace ostrelin::tui
