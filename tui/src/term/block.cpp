/*
 * Draws a single-line box: edges first, then corners over their ends, then the title clipped to
 * the inner width.
 */
#include "term/block.hpp"

namespace ostrelin::term {

Rect render_block(Buffer& buffer, Rect area, const Block& block) {
    // Clipped first so that right and bottom fall inside the buffer.
    area = area.intersection(buffer.area());
    if (area.empty()) return area;
    const Style style = block.border_style;
    // The last column, e.g. x 2 and width 10 give column 11.
    const auto right = static_cast<std::uint16_t>(area.right() - 1);
    const auto bottom = static_cast<std::uint16_t>(area.bottom() - 1);
    buffer.fill({area.x, area.y, area.width, 1}, U'─', style);
    buffer.fill({area.x, bottom, area.width, 1}, U'─', style);
    buffer.fill({area.x, area.y, 1, area.height}, U'│', style);
    buffer.fill({right, area.y, 1, area.height}, U'│', style);
    buffer.fill({area.x, area.y, 1, 1}, U'┌', style);
    buffer.fill({right, area.y, 1, 1}, U'┐', style);
    buffer.fill({area.x, bottom, 1, 1}, U'└', style);
    buffer.fill({right, bottom, 1, 1}, U'┘', style);
    // A box two columns wide has no room between its corners for a title.
    if (area.width > 2) {
        buffer.set_string(area.x + 1u, area.y, block.title, block.title_style, area.width - 2u);
    }
    return area.shrink(1);
}

}  // namespace ostrelin::term
