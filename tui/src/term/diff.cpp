#include "term/diff.hpp"

#include <algorithm>
#include <charconv>

#include "term/char_width.hpp"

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
    return 39;
}

void append_number(std::string& out, std::uint32_t n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void append_sgr(std::string& out, const Style& style) {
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

std::uint32_t symbol_width(const std::string& symbol) {
    if (symbol.size() == 1) return 1;
    return static_cast<std::uint32_t>(std::max<std::size_t>(display_width(symbol), 1));
}

}  // namespace

std::string diff(const Buffer& previous, const Buffer& next) {
    std::string out;
    append_diff(previous, next, out);
    return out;
}

void append_diff(const Buffer& previous, const Buffer& next, std::string& out) {
    const Rect area = next.area();
    const bool full = previous.area() != area;
    // Where the terminal's cursor is and which style it draws with, once known.
    std::uint32_t cursor_x = 0, cursor_y = 0;
    bool cursor_known = false;
    Style current;
    bool style_known = false;

    for (std::uint32_t y = area.y; y < area.bottom(); ++y) {
        // Columns still covered by a wide character of `next`, and columns
        // whose old wide character must be overdrawn.
        std::uint32_t to_skip = 0;
        std::uint32_t invalidated = 0;
        for (std::uint32_t x = area.x; x < area.right(); ++x) {
            const Cell& now = *next.cell(x, y);
            const Cell* before = full ? nullptr : previous.cell(x, y);
            const std::uint32_t now_width = symbol_width(now.symbol);
            if (to_skip == 0 && (full || now != *before || invalidated > 0)) {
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
                out += now.symbol;
                cursor_x = x + now_width;
                cursor_y = y;
                cursor_known = true;
            }
            to_skip = to_skip > 0 ? to_skip - 1 : now_width - 1;
            const std::uint32_t affected =
                std::max(now_width, before ? symbol_width(before->symbol) : 1);
            invalidated = std::max(affected, invalidated);
            if (invalidated > 0) --invalidated;
        }
    }
    if (style_known && current != Style{}) out += "\x1b[0m";
}

}  // namespace ostrelin::term
