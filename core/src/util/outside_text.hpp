#pragma once
// Text that came from outside (server replies and reasons, symbols, error
// bodies) made safe to put into a log line, which may end up on a terminal
// or in a viewer that follows bidi controls.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrelin {

// Longest body put into one line.
inline constexpr std::size_t kLineBodyLimit = 4096;

// Control characters (C0, DEL, C1, the line and paragraph separators U+2028
// and U+2029), bidi controls and zero-width characters
// (the ones Unicode says to ignore when drawing) become "\u001b"-style
// escapes, characters above U+FFFF as their UTF-16 pair, and a byte that is
// not UTF-8 becomes "\xff", so the text cannot drive the terminal nor read
// as other text.
std::string outside_text(std::string_view text);

// outside_text of at most `limit` bytes of the body (never splitting a
// character); a longer body ends in a note of its full size.
std::string outside_body(std::string_view body, std::size_t limit = kLineBodyLimit);

// JSON text made safe for a log line the same way, in JSON's own escapes, so
// the line still reads as the same JSON: the characters outside_text escapes
// become "\u202e"-style escapes (valid JSON holds them only inside strings),
// the white space JSON allows between tokens becomes a blank, and a byte
// that is not UTF-8 becomes "\ufffd". Text with none of them stays as it is.
std::string outside_json(std::string_view json);

}  // namespace ostrelin
