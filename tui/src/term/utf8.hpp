#pragma once
// UTF-8 decoding and the display width of characters.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrelin::term {

// How a byte sequence starts: a whole character, an incomplete one (more
// bytes may complete it), or a malformed byte.
struct Utf8Step {
    enum class Kind { Char, Incomplete, Invalid } kind;
    char32_t ch = 0;
    std::size_t length = 1;  // bytes taken by Char or Invalid
};

Utf8Step decode_utf8(std::string_view bytes);

// The first character of non-empty text, a malformed or cut-off byte read as
// U+FFFD; the length is at least 1.
Utf8Step next_char_lossy(std::string_view text);

// Columns a character takes: 0 for combining marks, 2 for wide characters,
// -1 for control characters (never drawn). Uses wcwidth in a UTF-8 locale of
// its own, so the process locale does not matter.
int char_width(char32_t ch);

// Whether the character is an upper-case letter.
bool is_upper(char32_t ch);

// Columns the drawable characters of `text` take.
std::size_t display_width(std::string_view text);

}  // namespace ostrelin::term
