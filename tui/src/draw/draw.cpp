/*
 * Splits the frame into five stacked rows: a one-line header, a four-line metrics box, a one-line
 * quote line, the tables with at least six lines, and a one-line footer. It hands each row to its
 * painter, then draws the popup last so it lies on top.
 */
#include "draw/draw.hpp"

#include <array>

#include "draw/detail/draw_parts.hpp"
#include "term/layout.hpp"

namespace ostrelin::tui {

void draw(term::Buffer& frame, const ScreenView& view) {
    using term::Constraint;
    static constexpr std::array rows_layout = {Constraint::length(1), Constraint::length(4),
                                               Constraint::length(1), Constraint::min(6),
                                               Constraint::length(1)};
    const auto rows = term::split_rows(frame.area(), rows_layout);
    draw_header(frame, rows[0], view);
    draw_metrics(frame, rows[1], view);
    draw_quote_line(frame, rows[2], view);
    draw_tables(frame, rows[3], view);
    draw_footer(frame, rows[4], view);
    draw_popup(frame, view);
}

term::Rect centered_rect(std::uint16_t width, std::uint16_t height, term::Rect area) {
    const std::uint16_t w = std::min(width, area.width);
    const std::uint16_t h = std::min(height, area.height);
    // Example: 40x10 in an 80x24 area at 0,0 starts at 20,7; a size larger than the area is
    // clamped to it.
    return {static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
            static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

}  // namespace ostrelin::tui
