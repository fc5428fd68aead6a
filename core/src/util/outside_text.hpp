#pragma once
// Text that came from outside (server replies and reasons, symbols, error
// bodies) made safe to put into a log line, which may end up on a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrelin {

// Longest body put into one line.
inline constexpr std::size_t kLineBodyLimit = 4096;

// Control characters (C0, DEL, C1) become "\u001b"-style escapes and a byte
// that is not UTF-8 becomes "\xff", so the text cannot drive the terminal.
std::string outside_text(std::string_view text);

// outside_text of at most `limit` bytes of the body (never splitting a
// character); a longer body ends in a note of its full size.
std::string outside_body(std::string_view body, std::size_t limit = kLineBodyLimit);

}  // namespace ostrelin
