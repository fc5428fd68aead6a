#pragma once
// Drawing the whole screen from a view of what it shows.

#include <cstdint>

#include "draw/screen_view.hpp"
#include "term/buffer.hpp"

namespace ostrelin::tui {

// Draws header, metrics, quote line, tables and footer over the whole frame,
// then the popup of the current mode. Changes nothing but the tables' scroll
// offsets and drawn rows.
void draw(term::Buffer& frame, const ScreenView& view);

// A rectangle of at most `width` x `height` in the middle of `area`.
term::Rect centered_rect(std::uint16_t width, std::uint16_t height, term::Rect area);

}  // namespace ostrelin::tui
