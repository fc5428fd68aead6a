/*
 * Writes a quote's bid, ask and last into a line through one helper that skips an absent price, so
 * a missing bid moves ask and last to the left.
 */
#include "draw/detail/quote_text.hpp"

#include <optional>

#include "draw/detail/draw_styles.hpp"
#include "draw/detail/format.hpp"

namespace ostrelin::tui {

void write_quote_prices(term::LineWriter& line, const Quote& quote, term::Style label,
                        bool gap_after_last) {
    const auto price = [&](const char* name, const std::optional<double>& value, term::Style style,
                           bool gap) {
        if (!value) return;
        line.write(name, label);
        line.write_number(fixed(*value, 2), style);
        // The gap belongs to the price it follows, so an absent price leaves no double blank.
        if (gap) line.write("  ", styles::kDefault);
    };
    price("Bid ", quote.bid, styles::kRise, true);
    price("Ask ", quote.ask, styles::kFall, true);
    price("Last ", quote.last, styles::kPlain, gap_after_last);
}

}  // namespace ostrelin::tui
