#pragma once
// Reading a drawn Buffer back as text in tests.

#include <cstdint>
#include <string>

#include "term/buffer.hpp"

namespace ostrelin::testing {

// The symbols of row `y`, left to right.
inline std::string row_text(const term::Buffer& buffer, std::uint32_t y) {
    std::string text;
    const term::Rect a = buffer.area();
    for (std::uint32_t x = a.x; x < a.right(); ++x) text += buffer.symbol(x, y);
    return text;
}

// Where `needle` starts in row `y`, counted in cells; -1 when absent. Assumes
// one-column characters before it.
inline int find_in_row(const term::Buffer& buffer, std::uint32_t y, const std::string& needle) {
    const std::string text = row_text(buffer, y);
    const auto pos = text.find(needle);
    if (pos == std::string::npos) return -1;
    int cells = 0;
    for (std::size_t i = 0; i < pos; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) ++cells;
    }
    return cells;
}

}  // namespace ostrelin::testing
