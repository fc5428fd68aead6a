#pragma once
// A table with a header row, percentage column widths and a selected row kept
// in view.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "term/table_state.hpp"

namespace ostrelin::term {

struct TableCell {
    std::string text;
    Style style;
    // Content wider than the column ends in "…" instead of being cut short,
    // so a cut number never reads as another number.
    bool mark_cut = false;
};

struct Row {
    std::vector<TableCell> cells;
    Style style;
};

struct Table {
    // Column widths in percent of the width left after the column gaps.
    std::vector<std::uint16_t> widths;
    Row header;
    // Laid over the whole selected row, after its cells; no marker is drawn.
    Style highlight;
    std::uint16_t column_spacing = 1;
};

// Fills `row` (handed back each time, so its strings keep their capacity)
// with the row at `index`.
using RowBuilder = std::function<void(std::size_t index, Row& row)>;

// Draws the header on the first line of `area` and rows below it, each over
// blank cells. Only the rows shown are built. The state's first row shown is
// moved so the selected row (clamped to the last row) is in view. With a
// `version` of the rows' content (one that changes whenever any row does),
// rows shown in the frame before under the same version are copied from it
// instead of built.
void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const RowBuilder& row,
                  std::optional<std::uint64_t> version = std::nullopt);

}  // namespace ostrelin::term
