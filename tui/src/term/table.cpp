/*
 * Lays out and draws a table each frame: column widths come from the header and the cell widths of
 * the rows shown, then the header and rows are drawn under those columns. With a content version,
 * DrawnRows keeps each drawn row so later frames copy it instead of building it, and skip
 * measuring when the same kept rows show again. Calls run in order: begin, repeats, lay_out once
 * widths are computed, copy or keep per row, finish last.
 */
#include "term/table.hpp"

#include <algorithm>

#include "term/char_width.hpp"
#include "term/column_widths.hpp"

namespace ostrelin::term {

namespace {

// x is where the column starts; width is what remains inside the area, 0 once it starts past the
// right edge.
struct Column {
    std::uint32_t x;
    std::uint32_t width;
    bool number;
};

// Each column starts after the full width of the one before plus the spacing, so clipping never
// shifts later columns. Area x 0 width 10, widths {6, 6}, spacing 1: x 0 width 6, then x 7 width
// min(6, 3) = 3.
std::vector<Column> place_columns(Rect area, const Table& table,
                                  const std::vector<std::uint32_t>& widths) {
    std::vector<Column> cols;
    cols.reserve(widths.size());
    std::uint32_t x = area.x;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::uint32_t clipped =
            x >= area.right() ? 0 : std::min<std::uint32_t>(widths[i], area.right() - x);
        cols.push_back({x, clipped, table.columns[i].number});
        x += widths[i] + table.column_spacing;
    }
    return cols;
}

// Gaps sit only between columns: three columns with spacing 1 in 80 columns leave 78; gaps wider
// than the area leave 0, not a wrapped value.
std::uint32_t usable_width(Rect area, const Table& table) {
    const auto count = static_cast<std::uint32_t>(table.columns.size());
    const std::uint32_t gaps = count > 0 ? table.column_spacing * (count - 1) : 0;
    return area.width > gaps ? area.width - gaps : 0;
}

void measure(const Row& row, std::size_t columns, std::uint32_t* widths) {
    for (std::size_t i = 0; i < columns; ++i) {
        widths[i] =
            i < row.cells.size() ? static_cast<std::uint32_t>(display_width(row.cells[i].text)) : 0;
    }
}

// `width` is the display width of the cell's text.
void render_cell(Buffer& buffer, Rect area, const TableCell& cell, std::uint32_t width,
                 bool number) {
    buffer.set_style(area, cell.style);
    // Only the ellipsis, limited to one column, so none of the number's digits show.
    if (number && width > area.width) {
        buffer.set_string(area.x, area.y, "…", Style{}, 1);
        return;
    }
    buffer.set_string(area.x, area.y, cell.text, Style{}, area.width);
}

// `widths` holds the display widths of the row's cells; without them (a
// header, whose cells are names) every cell is clipped like text.
void render_row(Buffer& buffer, Rect row_area, const std::vector<Column>& cols, const Row& row,
                const std::uint32_t* widths) {
    buffer.set_style(row_area, row.style);
    const std::size_t n = std::min(cols.size(), row.cells.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (cols[i].width == 0) continue;
        const Rect cell{static_cast<std::uint16_t>(cols[i].x), row_area.y,
                        static_cast<std::uint16_t>(cols[i].width), 1};
        const bool number = widths != nullptr && cols[i].number;
        render_cell(buffer, cell, row.cells[i], number ? widths[i] : 0, number);
    }
}

// The first row shown: where the state had it, unless that leaves lines
// blank below while rows above are hidden (the area grew, rows went); then
// as far down as the selected row needs, the top without one. Then moved so
// the selected row is in view.
std::size_t first_shown(const TableState& state, std::optional<std::size_t> selected,
                        std::size_t row_count, std::size_t visible) {
    std::size_t offset = state.offset;
    // Reset when the rows from offset on no longer fill the lines. With 10 rows, 5 lines, offset 8
    // and row 9 selected: 8 + 5 > 10, so offset becomes 9 - 5 + 1 = 5. With no row lines,
    // max(visible, 1) resets only once offset reaches row_count.
    if (offset > 0 && offset + std::max<std::size_t>(visible, 1) > row_count) {
        offset = selected && visible > 0 && *selected >= visible ? *selected - visible + 1 : 0;
    }
    // Scroll just enough: a selection below the window lands on its last line, one above on its
    // first. The result is never above row_count.
    if (selected && visible > 0) {
        if (*selected >= offset + visible) offset = *selected - visible + 1;
        if (*selected < offset) offset = *selected;
    }
    return offset;
}

}  // namespace

void DrawnRows::begin(std::uint64_t version, std::uint16_t width, std::size_t count,
                      std::size_t columns) {
    // Also reset when there are fewer slots than rows to show; the slot count never shrinks.
    if (version_ != version || width_ != width || columns_ != columns ||
        slot_rows_.size() < count) {
        version_ = version;
        width_ = width;
        columns_ = columns;
        layout_.clear();
        repeat_ = false;
        const std::size_t slots = std::max(count, slot_rows_.size());
        slot_rows_.assign(slots, kNone);
        laid_out_.assign(slots, false);
        cell_widths_.resize(slots * columns);
        cells_.resize(slots * width);
    }
}

const std::uint32_t* DrawnRows::cell_widths(std::size_t index) const {
    if (slot_rows_.empty()) return nullptr;
    const std::size_t slot = index % slot_rows_.size();
    // Rows index and index plus the slot count share a slot; the stored index tells which one it
    // holds.
    return slot_rows_[slot] == index ? &cell_widths_[slot * columns_] : nullptr;
}

void DrawnRows::lay_out(std::span<const std::uint32_t> column_widths) {
    // Changed widths only mark cells stale; slot indices and cell widths stay, so a row can be
    // drawn again without the row builder.
    if (std::ranges::equal(layout_, column_widths)) return;
    layout_.assign(column_widths.begin(), column_widths.end());
    std::fill(laid_out_.begin(), laid_out_.end(), false);
}

bool DrawnRows::repeats(std::size_t first, std::size_t count) const {
    return repeat_ && first == first_ && count == count_;
}

void DrawnRows::finish(std::size_t first, std::size_t count) {
    first_ = first;
    count_ = count;
    repeat_ = true;
    // Stops at the first row missing from its slot or drawn under old widths; with no rows shown,
    // repeat_ stays true.
    for (std::size_t i = first; i < first + count && repeat_; ++i) {
        const std::size_t slot = i % slot_rows_.size();
        repeat_ = slot_rows_[slot] == i && laid_out_[slot];
    }
}

bool DrawnRows::copy(std::size_t index, Buffer& buffer, Rect area) const {
    if (slot_rows_.empty()) return false;
    const std::size_t slot = index % slot_rows_.size();
    if (slot_rows_[slot] != index || !laid_out_[slot]) return false;
    buffer.put_cells(area.x, area.y, &cells_[slot * width_], width_);
    return true;
}

void DrawnRows::keep(std::size_t index, std::span<const std::uint32_t> cell_widths,
                     const Buffer& buffer, Rect area) {
    const Cell* const cells = buffer.row(area.y) + (area.x - buffer.area().x);
    const std::size_t slot = index % slot_rows_.size();
    // Emptying the slot also drops the row that held it before, so this row is built again next
    // frame.
    if (std::any_of(cells, cells + width_, [](const Cell& c) { return c.is_cluster(); })) {
        slot_rows_[slot] = kNone;
        return;
    }
    std::copy_n(cells, width_, &cells_[slot * width_]);
    std::copy_n(cell_widths.begin(), std::min(cell_widths.size(), columns_),
                &cell_widths_[slot * columns_]);
    slot_rows_[slot] = index;
    laid_out_[slot] = true;
}

void render_table(Buffer& buffer, Rect area, const Table& table, TableState& state,
                  std::size_t row_count, const RowBuilder& row,
                  std::optional<std::uint64_t> version) {
    area = area.intersection(buffer.area());
    if (area.empty()) return;
    // The header takes the first line; an area one line high shows no rows.
    const std::size_t visible = area.height - 1u;
    const std::optional<std::size_t> selected =
        state.selected && row_count > 0 ? std::optional(std::min(*state.selected, row_count - 1))
                                        : std::nullopt;
    const std::size_t offset = first_shown(state, selected, row_count, visible);
    state.offset = offset;
    // first_shown keeps offset at or below row_count, so this cannot wrap.
    const std::size_t shown = std::min(visible, row_count - offset);
    const std::size_t n = table.columns.size();
    // Before repeats, so a changed version, width or column count has already cleared repeat_.
    if (version) state.drawn.begin(*version, area.width, shown, n);

    // The frame before showed these rows, all kept: its column widths hold.
    const bool repeat = version && state.drawn.repeats(offset, shown);
    TableScratch& scratch = state.scratch;
    scratch.built.assign(shown, 0);
    std::vector<Row> built;
    // Every row shown is copied whole under the widths of the frame before; nothing is built or
    // measured.
    if (repeat) {
        const std::span<const std::uint32_t> layout = state.drawn.layout();
        scratch.widths.assign(layout.begin(), layout.end());
    } else {
        // Rows not kept are built first: the column widths follow what the
        // rows shown hold.
        scratch.needs.assign(n, {});
        scratch.cell_widths.assign((shown + 1) * n, 0);
        std::uint32_t* const header_widths = scratch.cell_widths.data() + shown * n;
        measure(table.header, n, header_widths);
        for (std::size_t c = 0; c < n; ++c) {
            scratch.needs[c].percent = table.columns[c].percent;
            scratch.needs[c].number = table.columns[c].number;
            scratch.needs[c].header = header_widths[c];
        }
        for (std::size_t k = 0; k < shown; ++k) {
            std::uint32_t* widths = scratch.cell_widths.data() + k * n;
            // A kept row's stored widths stand in for building it; built is sized only when a row
            // must be built.
            if (const std::uint32_t* kept =
                    version ? state.drawn.cell_widths(offset + k) : nullptr) {
                std::copy_n(kept, n, widths);
            } else {
                if (built.empty()) built.resize(shown);
                row(offset + k, built[k]);
                scratch.built[k] = 1;
                measure(built[k], n, widths);
            }
            for (std::size_t c = 0; c < n; ++c) {
                scratch.needs[c].cells = std::max(scratch.needs[c].cells, widths[c]);
            }
        }
        column_widths(usable_width(area, table), scratch.needs, scratch.widths);
        // New widths mark rows kept under other widths stale, so copy refuses them below.
        if (version) state.drawn.lay_out(scratch.widths);
    }
    const std::vector<Column> cols = place_columns(area, table, scratch.widths);
    render_row(buffer, area.row(0), cols, table.header, nullptr);

    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t i = offset + k;
        const Rect row_area = area.row(static_cast<std::uint16_t>(1 + k));
        if (scratch.built[k] != 0 || !state.drawn.copy(i, buffer, row_area)) {
            const std::uint32_t* widths =
                repeat ? state.drawn.cell_widths(i) : scratch.cell_widths.data() + k * n;
            // Kept with other column widths: the same content, laid out anew.
            if (built.empty()) built.resize(shown);
            // Only a row kept with stale cells reaches here unbuilt; it is built now with the same
            // content.
            if (scratch.built[k] == 0) row(i, built[k]);
            // A kept row must be what building it over a blank row gives.
            if (version) buffer.clear(row_area);
            render_row(buffer, row_area, cols, built[k], widths);
            // Kept before the highlight, so kept cells never carry it and moving the selection
            // keeps them valid.
            if (version) state.drawn.keep(i, {widths, n}, buffer, row_area);
        }
        if (selected == i) buffer.set_style(row_area, table.highlight);
    }
    // Records the range and whether all its rows are kept under these widths, for repeats next
    // frame.
    if (version) state.drawn.finish(offset, shown);
}

}  // namespace ostrelin::term
