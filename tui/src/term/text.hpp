#pragma once
// Styled text: spans of one style, lines of spans.

#include <cstdint>
#include <string>
#include <vector>

#include "term/buffer.hpp"

namespace ostrelin::term {

struct Span {
    std::string text;
    Style style;
};

using Line = std::vector<Span>;

// Draws the spans left to right on the first row of `area`, clipped to it.
// Returns the column after the last cell written.
std::uint32_t render_line(Buffer& buffer, Rect area, const Line& line);

}  // namespace ostrelin::term
