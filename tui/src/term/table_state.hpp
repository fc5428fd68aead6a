#pragma once
// Selection and scroll position of a table, kept between frames, with the
// rows it drew last.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "term/buffer.hpp"
#include "term/column_widths.hpp"

namespace ostrelin::term {

// The rows a table drew under one version of its content, so that a frame
// in which the content has not changed copies them instead of building them.
class DrawnRows {
public:
    // Starts a frame showing `count` rows of `columns` cells at `width`
    // columns; rows kept under another version, width or column count are
    // forgotten.
    void begin(std::uint64_t version, std::uint16_t width, std::size_t count, std::size_t columns);
    // The display widths of the cells of row `index` as it was built, or
    // null when the row is not kept.
    const std::uint32_t* cell_widths(std::size_t index) const;
    // The column widths of this frame. Rows drawn with other widths are
    // drawn again; their cell widths stay kept.
    void lay_out(std::span<const std::uint32_t> column_widths);
    // The column widths of the frame before.
    std::span<const std::uint32_t> layout() const { return layout_; }
    // Whether the frame before showed rows [first, first + count), each one
    // kept: they are all copied, and their column widths hold again.
    bool repeats(std::size_t first, std::size_t count) const;
    // Ends a frame that showed rows [first, first + count).
    void finish(std::size_t first, std::size_t count);
    // Copies row `index` as an earlier frame drew it with this frame's
    // column widths into `area`; false when it is not kept so.
    bool copy(std::size_t index, Buffer& buffer, Rect area) const;
    // Keeps row `index` as drawn in `area`, with its cells' widths. A row
    // holding graphemes of several characters is not kept: their text lives
    // in the frame's buffer.
    void keep(std::size_t index, std::span<const std::uint32_t> cell_widths, const Buffer& buffer,
              Rect area);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::optional<std::uint64_t> version_;
    std::uint16_t width_ = 0;
    std::size_t columns_ = 0;
    std::vector<std::uint32_t> layout_;
    // The rows the frame before showed, and whether they were all kept.
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool repeat_ = false;
    // Row `index` lives in slot index % the slot count, which is at least
    // the rows shown, so the rows of one frame never share a slot.
    std::vector<std::size_t> slot_rows_;
    // The slot's cells were drawn with layout_.
    std::vector<bool> laid_out_;
    std::vector<std::uint32_t> cell_widths_;
    std::vector<Cell> cells_;
};

// What one frame of a table works with, kept so that a frame of kept rows
// allocates nothing.
struct TableScratch {
    std::vector<ColumnNeed> needs;
    // Of each row shown, its cells' widths, and whether it was built.
    std::vector<std::uint32_t> cell_widths;
    std::vector<std::uint8_t> built;
    std::vector<std::uint32_t> widths;
};

struct TableState {
    std::optional<std::size_t> selected;
    // First row shown; the table widget moves it to keep the selection in view.
    std::size_t offset = 0;
    DrawnRows drawn;
    TableScratch scratch;

    void select(std::optional<std::size_t> row) {
        selected = row;
        if (!row) offset = 0;
    }
};

}  // namespace ostrelin::term
