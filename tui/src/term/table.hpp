#pragma once
// A table with a header row, percentage column widths and a selected row kept
// in view.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "term/buffer.hpp"
#include "term/table_state.hpp"
#include "term/text.hpp"

namespace ostrelin::term {

struct TableCell {
    Line content;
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

// Draws the header on the first line of `area` and rows below it. Only the
// rows shown are built, through `row(index)`. The state's first row shown is
// moved so the selected row (clamped to the last row) is in view.
void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const std::function<Row(std::size_t)>& row);

}  // namespace ostrelin::term
