#pragma once
// A quote's prices as the screen writes them, wherever it shows one.

#include "records.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace ostrelin::tui {

// Each present price of bid, ask and last, in that order: its label ("Bid ",
// "Ask ", "Last ") in `label`, its value with two decimals (bid green, ask
// red, last white; "…" alone when it does not fit whole), then two blanks
// (after the last price only when `gap_after_last`).
void write_quote_prices(term::LineWriter& line, const Quote& quote, term::Style label,
                        bool gap_after_last);

}  // namespace ostrelin::tui
