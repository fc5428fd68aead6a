#include "term/text.hpp"

namespace ostrelin::term {

std::uint32_t render_line(Buffer& buffer, Rect area, const Line& line) {
    std::uint32_t x = area.x;
    if (area.empty()) return x;
    for (const Span& span : line) {
        if (x >= area.right()) break;
        x = buffer.set_string(x, area.y, span.text, span.style,
                              static_cast<std::uint32_t>(area.right() - x));
    }
    return x;
}

}  // namespace ostrelin::term
