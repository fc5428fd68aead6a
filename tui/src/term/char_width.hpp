#pragma once
// The display width of characters.

#include <cstddef>
#include <string_view>

namespace ostrelin::term {

// Columns a character takes: 0 for combining marks, 2 for wide characters,
// -1 for control characters (never drawn). Uses wcwidth in a UTF-8 locale of
// its own, so the process locale does not matter.
int char_width(char32_t ch);

// Whether the character is an upper-case letter.
bool is_upper(char32_t ch);

// Columns the drawable characters of `text` take.
std::size_t display_width(std::string_view text);

}  // namespace ostrelin::term
