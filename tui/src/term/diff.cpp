/*
 * Writes the escape bytes that turn the previous frame into the next. A row is skipped when its
 * cells match byte for byte and neither buffer keeps graphemes in it. In any other row, each cell
 * that changed gets a cursor move only when the cursor is not already there, and a style sequence
 * only when the style differs from the last one written. Wide characters are tracked so that the
 * columns they cover are skipped, and the column an old wide character covered is drawn again.
 */
#include "term/diff.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ostrelin::term {

namespace {

// SGR colour number of a foreground colour; +10 gives the background.
int fg_code(Color c) {
    switch (c) {
        case Color::Black: return 30;
        case Color::Red: return 31;
        case Color::Green: return 32;
        case Color::Yellow: return 33;
        case Color::Blue: return 34;
        case Color::Cyan: return 36;
        case Color::Gray: return 37;
        case Color::DarkGray: return 90;
        case Color::White: return 97;
    }
    // Any colour not listed gives 39, the default foreground, or 49 as a background.
    return 39;
}

void append_number(std::string& out, std::uint32_t n) {
    // Twelve chars hold the ten digits of any uint32.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void append_sgr(std::string& out, const Style& style) {
    // Each sequence starts with 0, a full reset, so no attribute of the previous style carries
    // over: for example, bold red on blue gives ESC[0;1;31;44m.
    out += "\x1b[0";
    if (style.bold) out += ";1";
    if (style.fg) {
        out += ';';
        append_number(out, static_cast<std::uint32_t>(fg_code(*style.fg)));
    }
    if (style.bg) {
        out += ';';
        append_number(out, static_cast<std::uint32_t>(fg_code(*style.bg) + 10));
    }
    out += 'm';
}

void append_symbol(const Buffer& buffer, const Cell& cell, std::string& out) {
    // An ASCII cell that is not a cluster is a single UTF-8 byte, so append_text is not needed.
    if (!cell.is_cluster() && cell.ch < 0x80) {
        out += static_cast<char>(cell.ch);
        return;
    }
    buffer.append_text(cell, out);
}

bool same_cell(const Buffer& previous, const Cell& before, const Buffer& next, const Cell& now) {
    if (before.info != now.info || before.style != now.style) return false;
    // A cluster's ch numbers text kept by its own buffer, so the two texts are compared instead of
    // the numbers.
    if (!now.is_cluster()) return before.ch == now.ch;
    return previous.cluster_text(before) == next.cluster_text(now);
}

}  // namespace

std::string diff(const Buffer& previous, const Buffer& next) {
    std::string out;
    append_diff(previous, next, out);
    return out;
}

void append_diff(const Buffer& previous, const Buffer& next, std::string& out) {
    const Rect area = next.area();
    if (area.empty()) return;
    // With a different area there are no old cells to compare, so every cell is written.
    const bool full = previous.area() != area;
    // Where the terminal's cursor is and which style it draws with, once known.
    std::uint32_t cursor_x = 0, cursor_y = 0;
    bool cursor_known = false;
    Style current;
    bool style_known = false;

    for (std::uint32_t y = area.y; y < area.bottom(); ++y) {
        const Cell* const now_row = next.row(y);
        const Cell* const before_row = full ? nullptr : previous.row(y);
        // memcmp is used only when neither row has clusters, since equal ch numbers in two buffers
        // may name different text.
        if (!full && !next.row_has_clusters(y) && !previous.row_has_clusters(y) &&
            std::memcmp(now_row, before_row, area.width * sizeof(Cell)) == 0) {
            continue;
        }
        // Columns still covered by a wide character of `next`, and columns
        // whose old wide character must be overdrawn.
        std::uint32_t to_skip = 0;
        std::uint32_t invalidated = 0;
        for (std::uint32_t i = 0; i < area.width; ++i) {
            const std::uint32_t x = area.x + i;
            const Cell& now = now_row[i];
            const Cell* const before = full ? nullptr : &before_row[i];
            const std::uint32_t now_width = now.width();
            if (to_skip == 0 &&
                (full || invalidated > 0 || !same_cell(previous, *before, next, now))) {
                // Terminal positions are 1-based: cell (0,0) gives ESC[1;1H.
                if (!cursor_known || cursor_x != x || cursor_y != y) {
                    out += "\x1b[";
                    append_number(out, y + 1);
                    out += ';';
                    append_number(out, x + 1);
                    out += 'H';
                }
                if (!style_known || current != now.style) {
                    append_sgr(out, now.style);
                    current = now.style;
                    style_known = true;
                }
                append_symbol(next, now, out);
                cursor_x = x + now_width;
                cursor_y = y;
                // A terminal may give a wide character another width: the
                // next cell written is placed explicitly, so the row cannot shift.
                cursor_known = now_width == 1;
            }
            // A width-2 cell sets to_skip to 1, so the column it covers is not written.
            to_skip = to_skip > 0 ? to_skip - 1 : now_width - 1;
            const std::uint32_t affected = std::max(now_width, before ? before->width() : 1);
            invalidated = std::max(affected, invalidated);
            // invalidated counts the columns still to be rewritten: an old width-2 cell leaves 1,
            // forcing the next column out even if it is unchanged, because the screen's copy of
            // that column was covered.
            if (invalidated > 0) --invalidated;
        }
    }
    // Ends on the default style so that output after the frame is not styled; nothing is added
    // when the last style written was already the default.
    if (style_known && current != Style{}) out += "\x1b[0m";
}

}  // namespace ostrelin::term
