#pragma once
// A frame of terminal cells: what one draw produces.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "term/rect.hpp"
#include "term/style.hpp"

namespace ostrelin::term {

class CellPatch;

// One cell in eight bytes, so that drawing a frame and comparing it with the
// last one run over plain memory.
struct Cell {
    static constexpr std::uint8_t kWidthMask = 0x3;
    // `ch` numbers a grapheme of several characters kept by the buffer.
    static constexpr std::uint8_t kCluster = 0x4;

    // The character; ' ' when blank. The cell after a wide character holds
    // ' ' and is covered by it.
    char32_t ch = U' ';
    Style style;
    // The columns the character takes (1 or 2), and kCluster.
    std::uint8_t info = 1;

    constexpr std::uint32_t width() const { return info & kWidthMask; }
    constexpr bool is_cluster() const { return (info & kCluster) != 0; }

    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8 && std::has_unique_object_representations_v<Cell>);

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
    // The characters of a cell that is_cluster(), as UTF-8.
    std::string_view cluster_text(const Cell& cell) const;
    // Appends the UTF-8 text a cell of this buffer shows.
    void append_text(const Cell& cell, std::string& out) const;
    // The text of the cell at absolute (x, y); empty outside the buffer.
    std::string symbol(std::uint32_t x, std::uint32_t y) const;

    // Row `y` (absolute, inside the buffer): area().width cells.
    const Cell* row(std::uint32_t y) const { return &cells_[(y - area_.y) * area_.width]; }
    // Whether row `y` may hold graphemes of several characters, whose cells
    // alone do not tell their text.
    bool row_has_clusters(std::uint32_t y) const { return cluster_rows_[y - area_.y] != 0; }

    // Writes `text` from (x, y) over at most `max_width` columns, clipped to
    // the buffer; the style is laid over each cell's style. Control
    // characters are dropped, malformed UTF-8 shows as U+FFFD, and a grapheme
    // whose width terminals disagree on shows as one "?". Returns the column
    // after the last cell written.
    std::uint32_t set_string(std::uint32_t x, std::uint32_t y, std::string_view text, Style style,
                             std::uint32_t max_width);
    // Puts `count` cells taken from a buffer's row at (x, y), clipped. Cells
    // of kept graphemes are not copied this way: their text stays behind.
    void put_cells(std::uint32_t x, std::uint32_t y, const Cell* cells, std::size_t count);
    // Lays `style` over every cell of `rect` (clipped).
    void set_style(Rect rect, Style style);
    // Puts the one-column character `ch` into every cell of `rect` (clipped),
    // laying `style` over each cell's style.
    void fill(Rect rect, char32_t ch, Style style);
    // Blank cells with the default style over `rect` (clipped).
    void clear(Rect rect);

private:
    // With `characters`, the patch puts characters: see split_wide.
    void patch(Rect rect, const CellPatch& patch, bool characters);
    // A character put into the right half of a wide character blanks its
    // left half, as terminals do, so the cells say what the screen shows.
    void split_wide(Cell* row, std::uint32_t x);
    Cell* row_start(std::uint32_t y) { return &cells_[(y - area_.y) * area_.width]; }
    // Keeps a grapheme's bytes; the cell's `ch` numbers them.
    char32_t keep_cluster(std::uint32_t y, std::string_view bytes);

    Rect area_;
    std::vector<Cell> cells_;
    // Bytes of the kept graphemes, end to end, and where each one ends.
    std::string cluster_bytes_;
    std::vector<std::uint32_t> cluster_ends_;
    std::vector<std::uint8_t> cluster_rows_;
};

}  // namespace ostrelin::term
