#pragma once
// Drawing the whole screen from the App.

#include <cstdint>

#include "app/app.hpp"
#include "term/buffer.hpp"

namespace ostrelin::tui {

// Draws header, metrics, quote line, tables and footer over the whole frame,
// then the popup of the current mode. Changes nothing in the App but the
// tables' scroll offsets.
void draw(term::Buffer& frame, App& app);

// A rectangle of at most `width` x `height` in the middle of `area`.
term::Rect centered_rect(std::uint16_t width, std::uint16_t height, term::Rect area);

}  // namespace ostrelin::tui
