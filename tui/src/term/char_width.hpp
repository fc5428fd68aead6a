#pragma once
// The display width of characters and of the graphemes they form.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ostrelin::term {

// Columns a character takes: 0 for combining marks, 2 for wide characters,
// -1 for control characters (never drawn). Uses wcwidth in a UTF-8 locale of
// its own, so the process locale does not matter.
int char_width(char32_t ch);

// Whether the character is an upper-case letter.
bool is_upper(char32_t ch);

// One grapheme as the screen draws it: a character with the marks that
// attach to it, or a sequence joined by U+200D.
struct Grapheme {
    // Bytes of the text it takes (at least 1).
    std::size_t length = 1;
    // Its first character (U+FFFD for a malformed byte) and that
    // character's bytes: all of them when nothing attaches to it.
    char32_t first = 0;
    std::size_t first_length = 1;
    // Columns it takes when drawn: 1 or 2, or 0 when it is not drawn (a
    // control character, marks with no character before them).
    std::uint8_t width = 0;
    // Holds a character whose width terminals disagree on (unassigned,
    // joiners, variation selectors, emoji modifiers, bidi controls and other
    // zero-width characters that are not combining marks); drawn as one "?"
    // of width 1, so the cells after it stay where the frame puts them.
    bool odd = false;
};

// The grapheme at the start of non-empty text.
Grapheme next_grapheme(std::string_view text);

// Columns the text takes as drawn, grapheme by grapheme.
std::size_t display_width(std::string_view text);

}  // namespace ostrelin::term
