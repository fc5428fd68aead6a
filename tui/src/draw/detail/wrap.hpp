#pragma once
// Text broken into lines of a display width.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelin::tui {

// At most `max_lines` lines of at most `width` columns, broken after a blank
// where the line has one (else inside a word), without the blanks at the
// break. When the text does not fit, the last line ends in "…".
std::vector<std::string> wrap_text(std::string_view text, std::size_t width, std::size_t max_lines);

}  // namespace ostrelin::tui
