#pragma once
// A box with a border on all four sides and a title in its top border.

#include <string_view>

#include "term/buffer.hpp"

namespace ostrelin::term {

struct Block {
    Style border_style;
    // Set into the top border from its second column; drawn in the border's
    // style with `title_style` laid over it.
    std::string_view title;
    Style title_style;
};

// Draws the block over `area` and returns the area inside the border.
Rect render_block(Buffer& buffer, Rect area, const Block& block);

}  // namespace ostrelin::term
