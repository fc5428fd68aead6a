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

struct TableColumn {
    // Share of the width left after the column gaps.
    std::uint16_t percent = 0;
    // Its cells hold numbers: each is shown whole, or as "…" alone when the
    // row cannot hold it, so a cut number never reads as another number.
    bool number = false;
};

struct TableCell {
    std::string text;
    Style style;
};

struct Row {
    std::vector<TableCell> cells;
    Style style;
};

struct Table {
    std::vector<TableColumn> columns;
    Row header;
    // Laid over the whole selected row, after its cells; no marker is drawn.
    Style highlight;
    std::uint16_t column_spacing = 1;
};

// Fills `row`, handed over empty, with the row at `index`.
using RowBuilder = std::function<void(std::size_t index, Row& row)>;

// Draws the header on the first line of `area` and rows below it, each over
// blank cells. Only the rows shown are built. The state's first row shown is
// moved so the selected row (clamped to the last row) is in view; where it
// would leave lines blank below hidden rows, no further than the selection
// needs. Columns get their share of the width,
// widened where the rows shown need it (see column_widths). With a
// `version` of the rows' content (one that changes whenever any row does),
// rows shown in the frame before under the same version and column widths
// are copied from it instead of built.
void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const RowBuilder& row,
                  std::optional<std::uint64_t> version = std::nullopt);

}  // namespace ostrelin::term
