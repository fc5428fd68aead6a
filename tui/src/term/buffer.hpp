#pragma once
// A frame of terminal cells: what one draw produces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/rect.hpp"
#include "term/style.hpp"

namespace ostrelin::term {

struct Cell {
    // One character (with its combining marks) as UTF-8; " " when blank. The
    // cell after a wide character holds " " and is covered by it.
    std::string symbol = " ";
    Style style;

    bool operator==(const Cell&) const = default;
};

class Buffer {
public:
    explicit Buffer(Rect area = {});

    const Rect& area() const { return area_; }
    // Blank cells over a new area.
    void resize(Rect area);
    // Every cell blank with the default style.
    void reset();

    // The cell at absolute (x, y), or null outside the buffer.
    Cell* cell(std::uint32_t x, std::uint32_t y);
    const Cell* cell(std::uint32_t x, std::uint32_t y) const;

    // Writes `text` from (x, y) over at most `max_width` columns, clipped to
    // the buffer; the style is laid over each cell's style. Control
    // characters are dropped and malformed UTF-8 shows as U+FFFD. Returns the
    // column after the last cell written.
    std::uint32_t set_string(std::uint32_t x, std::uint32_t y, std::string_view text, Style style,
                             std::uint32_t max_width);
    // Lays `style` over every cell of `rect` (clipped).
    void set_style(Rect rect, Style style);
    // Blank cells with the default style over `rect` (clipped).
    void clear(Rect rect);

private:
    Rect area_;
    std::vector<Cell> cells_;
};

}  // namespace ostrelin::term
