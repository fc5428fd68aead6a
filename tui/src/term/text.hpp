#pragma once
// Styled text: spans of one style, lines of spans.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/buffer.hpp"

namespace ostrelin::term {

struct Span {
    std::string text;
    Style style;
};

using Line = std::vector<Span>;

// Draws pieces of text left to right on the first row of `area`, clipped
// to it, as render_line does with spans, without building the spans first.
class LineWriter {
public:
    LineWriter(Buffer& buffer, Rect area) : buffer_(buffer), area_(area), x_(area.x) {}

    void write(std::string_view text, Style style);
    // Writes a number whole, or "…" alone when it does not fit (the line
    // then takes nothing more), so a cut number never reads as another.
    void write_number(std::string_view text, Style style);
    // Whether all of `text` fits in what is left of the line.
    bool fits(std::string_view text) const;
    // The column after the last cell written.
    std::uint32_t x() const { return x_; }

private:
    Buffer& buffer_;
    Rect area_;
    std::uint32_t x_;
};

// Draws the spans left to right on the first row of `area`, clipped to it.
// Returns the column after the last cell written.
std::uint32_t render_line(Buffer& buffer, Rect area, const Line& line);

}  // namespace ostrelin::term
