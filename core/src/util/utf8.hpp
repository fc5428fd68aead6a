#pragma once
// Strict UTF-8 decoding (no overlongs, no surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <optional>
#include <string_view>

namespace ostrelin {

// Decodes the code point at `pos` and advances `pos` past it. On an invalid
// sequence returns nullopt and advances `pos` by one byte.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

}  // namespace ostrelin
