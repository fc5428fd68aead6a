#include "term/block.hpp"

namespace ostrelin::term {

namespace {

void put(Buffer& buffer, std::uint32_t x, std::uint32_t y, const char* symbol, Style style) {
    if (Cell* c = buffer.cell(x, y)) {
        c->symbol = symbol;
        c->style = c->style.patch(style);
    }
}

}  // namespace

Rect render_block(Buffer& buffer, Rect area, const Block& block) {
    area = area.intersection(buffer.area());
    if (area.empty()) return area;
    const std::uint32_t right = area.right() - 1;
    const std::uint32_t bottom = area.bottom() - 1;
    for (std::uint32_t x = area.x; x <= right; ++x) {
        put(buffer, x, area.y, "─", block.border_style);
        put(buffer, x, bottom, "─", block.border_style);
    }
    for (std::uint32_t y = area.y; y <= bottom; ++y) {
        put(buffer, area.x, y, "│", block.border_style);
        put(buffer, right, y, "│", block.border_style);
    }
    put(buffer, area.x, area.y, "┌", block.border_style);
    put(buffer, right, area.y, "┐", block.border_style);
    put(buffer, area.x, bottom, "└", block.border_style);
    put(buffer, right, bottom, "┘", block.border_style);
    if (area.width > 2) {
        buffer.set_string(area.x + 1u, area.y, block.title, block.title_style, area.width - 2u);
    }
    return area.shrink(1);
}

}  // namespace ostrelin::term
