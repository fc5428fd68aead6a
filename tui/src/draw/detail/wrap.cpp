/*
 * Breaks text into lines of a display width. wrap_text strips leading blanks, asks line_end how
 * many bytes the next line takes, trims the blanks at the break, and repeats until the text or the
 * line limit runs out. Text still left over turns the end of the last line into an ellipsis.
 */
#include "draw/detail/wrap.hpp"

#include <algorithm>

#include "term/char_width.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

constexpr std::string_view kEllipsis = "…";

std::string_view drop_blanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string_view trim_blanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// Bytes of the line that starts `text`: all that fits, or up to its last
// blank when more follows; at least one character.
std::size_t line_end(std::string_view text, std::size_t width) {
    std::size_t used = 0;
    std::size_t pos = 0;
    std::size_t after_blank = 0;
    while (pos < text.size()) {
        const Utf8Step step = next_char_lossy(text.substr(pos));
        // A negative width counts as zero columns.
        const auto columns = static_cast<std::size_t>(std::max(term::char_width(step.ch), 0));
        if (used + columns > width) {
            // A blank that overflows ends the line just before it; the next line then drops it as
            // a leading blank.
            if (step.ch == U' ') return pos;
            break;
        }
        used += columns;
        pos += step.length;
        if (step.ch == U' ') after_blank = pos;
    }
    if (pos < text.size() && after_blank > 0) return after_blank;
    // A first character wider than the line is still taken whole, so the caller's loop always
    // moves forward.
    return pos > 0 ? pos : next_char_lossy(text).length;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, std::size_t width,
                                   std::size_t max_lines) {
    std::vector<std::string> lines;
    if (width == 0 || max_lines == 0) return lines;
    text = drop_blanks(text);
    while (!text.empty() && lines.size() < max_lines) {
        const std::size_t end = line_end(text, width);
        lines.emplace_back(trim_blanks(text.substr(0, end)));
        text = drop_blanks(text.substr(end));
    }
    if (!text.empty()) {
        std::string& last = lines.back();
        while (!last.empty() && term::display_width(last) + 1 > width) pop_utf8(last);
        last += kEllipsis;
    }
    return lines;
}

}  // namespace ostrelin::tui
