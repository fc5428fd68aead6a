/*
 * Holds one frame's grid of cells, with text placed by grapheme. A grapheme of one code point
 * stores that code point in its cell; a longer one goes into a shared byte store, and the cell
 * stores its index with the cluster flag set. cluster_bytes_ holds those bytes end to end,
 * cluster_ends_ the end offset of each, and cluster_rows_ marks the rows using any. A two-column
 * character fills its cell plus a following space cell, and a write starting just right of such a
 * cell first turns it into a space. Styling and filling go through CellPatch, which rewrites cells
 * as 64-bit words.
 */
#include "term/buffer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "term/char_width.hpp"
#include "util/utf8.hpp"

namespace ostrelin::term {

namespace {

constexpr Cell kBlank{};

}  // namespace

// What drawing does to a run of cells, as masks over each cell's eight
// bytes: keep the bytes of the fields it leaves alone, put in the others.
// Runs of cells then change without a branch per cell.
class CellPatch {
public:
    // keep_ starts as all ones and put_ as all zeros; each style field set in `over` zeroes its
    // keep bytes and copies its value in, so fields that test false are left as they are.
    explicit CellPatch(Style over) {
        if (over.fg) put(offsetof(Cell, style) + offsetof(Style, fg), over.fg);
        if (over.bg) put(offsetof(Cell, style) + offsetof(Style, bg), over.bg);
        if (over.bold) put(offsetof(Cell, style) + offsetof(Style, bold), over.bold);
    }
    // Also puts a one-column character.
    CellPatch(char32_t ch, Style over) : CellPatch(over) {
        // An info of 1 is width one with the cluster flag cleared.
        put(offsetof(Cell, ch), ch);
        put(offsetof(Cell, info), std::uint8_t{1});
    }

    void apply(Cell* first, Cell* last) const {
        // bit_cast to a 64-bit word compiles only when Cell is exactly eight bytes.
        const auto keep = std::bit_cast<std::uint64_t>(keep_);
        const auto put = std::bit_cast<std::uint64_t>(put_);
        for (; first != last; ++first) {
            std::uint64_t bits;
            std::memcpy(&bits, static_cast<const void*>(first), sizeof bits);
            // E.g. with only fg set, the fg bytes are cleared by keep and replaced from put, and
            // every other byte survives.
            bits = (bits & keep) | put;
            std::memcpy(static_cast<void*>(first), &bits, sizeof bits);
        }
    }

private:
    template <class Field>
    void put(std::size_t offset, const Field& value) {
        std::memset(keep_.data() + offset, 0, sizeof value);
        std::memcpy(put_.data() + offset, &value, sizeof value);
    }

    std::array<unsigned char, sizeof(Cell)> keep_ = {0xff, 0xff, 0xff, 0xff,
                                                     0xff, 0xff, 0xff, 0xff};
    std::array<unsigned char, sizeof(Cell)> put_{};
};

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()), cluster_rows_(area.height) {}

void Buffer::resize(Rect area) {
    area_ = area;
    // Cluster indices belong to the old frame, so the store is emptied along with the cells.
    cells_.assign(area.area(), kBlank);
    cluster_rows_.assign(area.height, 0);
    cluster_bytes_.clear();
    cluster_ends_.clear();
}

void Buffer::reset() {
    // Keeps the size and drops every cluster, as resize does.
    std::fill(cells_.begin(), cells_.end(), kBlank);
    std::fill(cluster_rows_.begin(), cluster_rows_.end(), 0);
    cluster_bytes_.clear();
    cluster_ends_.clear();
}

Cell* Buffer::cell(std::uint32_t x, std::uint32_t y) {
    // Coordinates are absolute: for an area at (5,3) with width 10, cell (7,4) is index 1*10+2 =
    // 12.
    if (x < area_.x || y < area_.y || x >= area_.right() || y >= area_.bottom()) return nullptr;
    return &cells_[(y - area_.y) * area_.width + (x - area_.x)];
}

const Cell* Buffer::cell(std::uint32_t x, std::uint32_t y) const {
    return const_cast<Buffer*>(this)->cell(x, y);
}

std::string_view Buffer::cluster_text(const Cell& cell) const {
    // Cluster i spans from the end of cluster i-1 to its own end, and cluster 0 starts at byte 0;
    // e.g. ends [3,7] and ch 1 give bytes 3 to 7.
    const std::uint32_t begin = cell.ch == 0 ? 0 : cluster_ends_[cell.ch - 1];
    return std::string_view(cluster_bytes_).substr(begin, cluster_ends_[cell.ch] - begin);
}

void Buffer::append_text(const Cell& cell, std::string& out) const {
    if (cell.is_cluster()) {
        out += cluster_text(cell);
    } else {
        append_utf8(out, cell.ch);
    }
}

std::string Buffer::symbol(std::uint32_t x, std::uint32_t y) const {
    std::string text;
    if (const Cell* c = cell(x, y)) append_text(*c, text);
    return text;
}

void Buffer::split_wide(Cell* row, std::uint32_t x) {
    // At the left edge there is no cell to the left to split.
    if (x <= area_.x) return;
    Cell& left = row[x - 1 - area_.x];
    if (left.width() == 2) {
        left.ch = U' ';
        left.info = 1;
    }
}

char32_t Buffer::keep_cluster(std::uint32_t y, std::string_view bytes) {
    cluster_bytes_.append(bytes);
    cluster_ends_.push_back(static_cast<std::uint32_t>(cluster_bytes_.size()));
    cluster_rows_[y - area_.y] = 1;
    // The index of the new cluster, which the cell stores as its ch.
    return static_cast<char32_t>(cluster_ends_.size() - 1);
}

std::uint32_t Buffer::set_string(std::uint32_t x, std::uint32_t y, std::string_view text,
                                 Style style, std::uint32_t max_width) {
    // A row outside the buffer returns x unchanged. An x left of the area still advances over the
    // text, but nothing is stored there.
    if (y < area_.y || y >= area_.bottom() || x >= area_.right()) return x;
    // Added in 64 bits so that x plus a maximal width does not wrap.
    const std::uint32_t limit =
        std::min<std::uint64_t>(area_.right(), std::uint64_t{x} + max_width);
    Cell* const row = row_start(y);
    if (!text.empty()) split_wide(row, x);
    while (!text.empty() && x < limit) {
        const auto byte = static_cast<unsigned char>(text[0]);
        // The next byte must also be ASCII, since a following combining mark would join this
        // character into one grapheme.
        if (byte >= 0x20 && byte < 0x7f &&
            (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80)) {
            // Plain ASCII with nothing attached: most of what is drawn.
            if (x >= area_.x) {
                Cell& c = row[x - area_.x];
                c.ch = byte;
                c.info = 1;
                c.style = c.style.patch(style);
            }
            ++x;
            text.remove_prefix(1);
            continue;
        }
        const Grapheme g = next_grapheme(text);
        const std::string_view bytes = text.substr(0, g.length);
        text.remove_prefix(g.length);
        // Zero-width graphemes take no cell and are dropped.
        if (g.width == 0) continue;
        // A wide grapheme that would not fit whole ends the string, e.g. at x 9 with limit 10 a
        // width of 2 stops here.
        if (x + g.width > limit) break;
        if (x >= area_.x) {
            Cell& c = row[x - area_.x];
            c.style = c.style.patch(style);
            c.info = g.width;
            // An odd grapheme is shown as '?' but keeps its width.
            if (g.odd) {
                c.ch = U'?';
            } else if (g.length == g.first_length) {
                c.ch = g.first;
            } else {
                c.ch = keep_cluster(y, bytes);
                c.info |= Cell::kCluster;
            }
            // The cell to the right is covered by a space in the same style.
            if (g.width == 2) {
                Cell& cover = row[x + 1 - area_.x];
                cover.ch = U' ';
                cover.info = 1;
                cover.style = cover.style.patch(style);
            }
        }
        x += g.width;
    }
    return x;
}

void Buffer::patch(Rect rect, const CellPatch& patch, bool characters) {
    const Rect r = rect.intersection(area_);
    for (std::uint32_t y = r.y; y < r.bottom(); ++y) {
        Cell* const row = row_start(y);
        // Only character writes split a wide cell cut by the left edge; style-only patches leave
        // it whole.
        if (characters) split_wide(row, r.x);
        patch.apply(row + (r.x - area_.x), row + (r.right() - area_.x));
    }
}

void Buffer::put_cells(std::uint32_t x, std::uint32_t y, const Cell* cells, std::size_t count) {
    if (y < area_.y || y >= area_.bottom() || x >= area_.right()) return;
    std::size_t skip = 0;
    if (x < area_.x) {
        // A run starting left of the area drops the cells outside it, e.g. three columns left with
        // a count of 5 copies the last 2.
        skip = area_.x - x;
        x = area_.x;
    }
    if (skip >= count) return;
    const std::size_t n = std::min<std::size_t>(count - skip, area_.right() - x);
    Cell* const row = row_start(y);
    split_wide(row, x);
    std::copy_n(cells + skip, n, row + (x - area_.x));
}

void Buffer::set_style(Rect rect, Style style) {
    // A default style has no field set, so its patch would change nothing.
    if (style != Style{}) patch(rect, CellPatch(style), false);
}

void Buffer::fill(Rect rect, char32_t ch, Style style) { patch(rect, CellPatch(ch, style), true); }

void Buffer::clear(Rect rect) {
    const Rect r = rect.intersection(area_);
    for (std::uint32_t y = r.y; y < r.bottom(); ++y) {
        Cell* const row = row_start(y);
        // A wide cell cut by the left edge becomes a space, so no half of it is left behind.
        split_wide(row, r.x);
        std::fill(row + (r.x - area_.x), row + (r.right() - area_.x), kBlank);
    }
}

}  // namespace ostrelin::term
