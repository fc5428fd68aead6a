#include "term/text.hpp"

namespace ostrelin::term {

void LineWriter::write(std::string_view text, Style style) {
    if (area_.empty() || x_ >= area_.right()) return;
    x_ = buffer_.set_string(x_, area_.y, text, style,
                            static_cast<std::uint32_t>(area_.right() - x_));
}

std::uint32_t render_line(Buffer& buffer, Rect area, const Line& line) {
    LineWriter writer(buffer, area);
    for (const Span& span : line) writer.write(span.text, span.style);
    return writer.x();
}

}  // namespace ostrelin::term
