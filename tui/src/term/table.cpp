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

void render_cell(Buffer& buffer, Rect area, const TableCell& cell) {
    buffer.set_style(area, cell.style);
    if (!cell.mark_cut || display_width(cell.text) <= area.width) {
        buffer.set_string(area.x, area.y, cell.text, Style{}, area.width);
        return;
    }
    const std::uint32_t end =
        buffer.set_string(area.x, area.y, cell.text, Style{}, area.width - 1u);
    buffer.set_string(end, area.y, "…", Style{}, 1);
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

void DrawnRows::begin(std::uint64_t version, std::uint16_t width, std::size_t count) {
    if (version_ != version || width_ != width || slot_rows_.size() < count) {
        version_ = version;
        width_ = width;
        slot_rows_.assign(std::max(count, slot_rows_.size()), kNone);
        cells_.resize(slot_rows_.size() * width);
    }
}

bool DrawnRows::copy(std::size_t index, Buffer& buffer, Rect area) const {
    const std::size_t slot = index % slot_rows_.size();
    if (slot_rows_[slot] != index) return false;
    buffer.put_cells(area.x, area.y, &cells_[slot * width_], width_);
    return true;
}

void DrawnRows::keep(std::size_t index, const Buffer& buffer, Rect area) {
    const Cell* const cells = buffer.row(area.y) + (area.x - buffer.area().x);
    const std::size_t slot = index % slot_rows_.size();
    if (std::any_of(cells, cells + width_, [](const Cell& c) { return c.is_cluster(); })) {
        slot_rows_[slot] = kNone;
        return;
    }
    std::copy_n(cells, width_, &cells_[slot * width_]);
    slot_rows_[slot] = index;
}

void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const RowBuilder& row,
                  std::optional<std::uint64_t> version) {
    area = area.intersection(buffer.area());
    if (area.empty()) return;
    const std::vector<Column> cols = columns(area, table);
    render_row(buffer, area.row(0), cols, table.header);

    const std::size_t visible = area.height - 1u;
    std::size_t offset = row_count == 0 ? 0 : std::min(state.offset, row_count - 1);
    const std::optional<std::size_t> selected =
        state.selected && row_count > 0 ? std::optional(std::min(*state.selected, row_count - 1))
                                        : std::nullopt;
    if (selected && visible > 0) {
        if (*selected >= offset + visible) offset = *selected - visible + 1;
        if (*selected < offset) offset = *selected;
    }
    state.offset = offset;
    const std::size_t shown = std::min(visible, row_count - offset);
    if (version) state.drawn.begin(*version, area.width, shown);
    Row built;
    for (std::size_t i = offset; i < offset + shown; ++i) {
        const Rect row_area = area.row(static_cast<std::uint16_t>(1 + i - offset));
        if (!version || !state.drawn.copy(i, buffer, row_area)) {
            // A kept row must be what building it over a blank row gives.
            if (version) buffer.clear(row_area);
            built.cells.clear();
            built.style = {};
            row(i, built);
            render_row(buffer, row_area, cols, built);
            if (version) state.drawn.keep(i, buffer, row_area);
        }
        if (selected == i) buffer.set_style(row_area, table.highlight);
    }
}

}  // namespace ostrelin::term
