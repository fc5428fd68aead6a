#pragma once
// The escape bytes that turn one frame on the screen into the next.

#include <string>

#include "term/buffer.hpp"

namespace ostrelin::term {

// Bytes that move the cursor and write every cell of `next` that differs
// from `previous`, setting styles as needed and resetting them at the end.
// Nothing when the frames are equal. Frames of different areas redraw all of
// `next`.
std::string diff(const Buffer& previous, const Buffer& next);
// The same bytes appended to `out`, so a caller can reuse its capacity.
void append_diff(const Buffer& previous, const Buffer& next, std::string& out);

}  // namespace ostrelin::term
