/*
 * Writes text left to right along one row, advancing x_ by what set_string returns so each write
 * starts where the last ended.
 */
#include "term/text.hpp"

#include "term/char_width.hpp"

namespace ostrelin::term {

void LineWriter::write(std::string_view text, Style style) {
    if (area_.empty() || x_ >= area_.right()) return;
    x_ = buffer_.set_string(x_, area_.y, text, style,
                            static_cast<std::uint32_t>(area_.right() - x_));
}

void LineWriter::write_number(std::string_view text, Style style) {
    if (fits(text)) {
        write(text, style);
        return;
    }
    write("…", style);
    // Pushing x_ to the right edge makes every later write return at once.
    x_ = area_.right();
}

bool LineWriter::fits(std::string_view text) const {
    return x_ + display_width(text) <= area_.right();
}

std::uint32_t render_line(Buffer& buffer, Rect area, const Line& line) {
    LineWriter writer(buffer, area);
    for (const Span& span : line) writer.write(span.text, span.style);
    return writer.x();
}

}  // namespace ostrelin::term
