#include "term/table.hpp"

#include <algorithm>

#include "term/char_width.hpp"

namespace ostrelin::term {

namespace {

struct Column {
    std::uint32_t x;
    std::uint32_t width;
};

std::vector<Column> columns(Rect area, const Table& table) {
    const std::uint32_t count = static_cast<std::uint32_t>(table.widths.size());
    const std::uint32_t gaps = count > 0 ? table.column_spacing * (count - 1) : 0;
    const std::uint32_t usable = area.width > gaps ? area.width - gaps : 0;
    std::vector<Column> cols;
    cols.reserve(count);
    std::uint32_t x = area.x;
    for (const std::uint16_t percent : table.widths) {
        const std::uint32_t w = usable * percent / 100;
        const std::uint32_t clipped =
            x >= area.right() ? 0 : std::min<std::uint32_t>(w, area.right() - x);
        cols.push_back({x, clipped});
        x += w + table.column_spacing;
    }
    return cols;
}

std::size_t line_width(const Line& line) {
    std::size_t width = 0;
    for (const Span& span : line) width += display_width(span.text);
    return width;
}

void render_cell(Buffer& buffer, Rect area, const TableCell& cell) {
    buffer.set_style(area, cell.style);
    if (!cell.mark_cut || line_width(cell.content) <= area.width) {
        render_line(buffer, area, cell.content);
        return;
    }
    Rect kept = area;
    kept.width = static_cast<std::uint16_t>(area.width - 1);
    const std::uint32_t end = render_line(buffer, kept, cell.content);
    const Style style = cell.content.empty() ? Style{} : cell.content.back().style;
    render_line(buffer, {static_cast<std::uint16_t>(end), area.y, 1, 1}, {{"…", style}});
}

void render_row(Buffer& buffer, Rect row_area, const std::vector<Column>& cols, const Row& row) {
    buffer.set_style(row_area, row.style);
    const std::size_t n = std::min(cols.size(), row.cells.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (cols[i].width == 0) continue;
        const Rect cell{static_cast<std::uint16_t>(cols[i].x), row_area.y,
                        static_cast<std::uint16_t>(cols[i].width), 1};
        render_cell(buffer, cell, row.cells[i]);
    }
}

}  // namespace

void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const std::function<Row(std::size_t)>& row) {
    area = area.intersection(buffer.area());
    if (area.empty()) return;
    const std::vector<Column> cols = columns(area, table);
    render_row(buffer, area.row(0), cols, table.header);

    const std::size_t visible = area.height - 1u;
    if (row_count == 0) {
        state.offset = 0;
        return;
    }
    std::size_t offset = std::min(state.offset, row_count - 1);
    const std::optional<std::size_t> selected =
        state.selected ? std::optional(std::min(*state.selected, row_count - 1)) : std::nullopt;
    if (selected && visible > 0) {
        if (*selected >= offset + visible) offset = *selected - visible + 1;
        if (*selected < offset) offset = *selected;
    }
    state.offset = offset;
    for (std::size_t i = offset; i < row_count && i - offset < visible; ++i) {
        const Rect row_area = area.row(static_cast<std::uint16_t>(1 + i - offset));
        render_row(buffer, row_area, cols, row(i));
        if (selected == i) buffer.set_style(row_area, table.highlight);
    }
}

}  // namespace ostrelin::term
