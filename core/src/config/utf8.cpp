/*
 * Counts the UTF-16 length of UTF-8 text by decoding it one code point at a time, and stops with
 * nullopt at the first malformed sequence.
 */
#include "config/utf8.hpp"

#include <cstdint>

namespace ostrelin {

namespace {

// Decodes the code point at `pos` and advances past it; nullopt on a malformed
// sequence (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
    // Bytes are read as unsigned so that the mask and range tests below see 0x80–0xFF, not
    // negative chars.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // Two-byte form, e.g. C3 A9: value 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least
        // 0x80 and is kept; C1 81 gives 0x41 and is refused as overlong.
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) as lead, or F8–FF, starts no sequence.
        return std::nullopt;
    }
    // The lead and `extra` continuation bytes must all lie inside the text.
    if (text.size() - pos <= extra) return std::nullopt;
    for (std::size_t i = 1; i <= extra; ++i) {
        const std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += extra + 1;
    return value;
}

}  // namespace

std::optional<std::size_t> utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto code_point = next_code_point(text, pos);
        if (!code_point) return std::nullopt;
        // Code points above U+FFFF take a surrogate pair, so two units.
        units += *code_point >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace ostrelin
