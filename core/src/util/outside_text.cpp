#include "util/outside_text.hpp"

#include <iterator>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace ostrelin {

namespace {

// C0, DEL, C1, and the line and paragraph separators, which viewers and
// JavaScript take as line ends.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

constexpr bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Bidi controls and Unicode's default-ignorable characters: drawn as nothing,
// they can hide text or make it read as other text.
bool is_invisible(char32_t c) {
    return c == 0x00ad || c == 0x034f || c == 0x061c || in(c, 0x115f, 0x1160) ||
           in(c, 0x17b4, 0x17b5) || in(c, 0x180b, 0x180f) || in(c, 0x200b, 0x200f) ||
           in(c, 0x202a, 0x202e) || in(c, 0x2060, 0x206f) || c == 0x3164 || in(c, 0xfe00, 0xfe0f) ||
           c == 0xfeff || c == 0xffa0 || in(c, 0xfff0, 0xfff8) || in(c, 0x1bca0, 0x1bca3) ||
           in(c, 0x1d173, 0x1d17a) || in(c, 0xe0000, 0xe0fff);
}

bool needs_escape(char32_t c) { return is_control(c) || is_invisible(c); }

void append_escape(std::string& out, char32_t c) {
    if (c <= 0xffff) {
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<std::uint32_t>(c));
        return;
    }
    const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
    fmt::format_to(std::back_inserter(out), "\\u{:04x}\\u{:04x}", 0xd800 + (v >> 10),
                   0xdc00 + (v & 0x3ff));
}

}  // namespace

std::string outside_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> decoded = decode_utf8(text, pos);
        if (!decoded) {
            // Only the byte at start is written, as \x and two lowercase hex digits.
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
        } else if (needs_escape(*decoded)) {
            append_escape(out, *decoded);
        } else {
            out.append(text, start, pos - start);
        }
    }
    return out;
}

std::string outside_body(std::string_view body, std::size_t limit) {
    if (body.size() <= limit) return outside_text(body);
    std::size_t cut = limit;
    while (cut > 0 && is_utf8_continuation(body[cut])) --cut;
    return fmt::format("{}... (cut, {} bytes in all)", outside_text(body.substr(0, cut)),
                       body.size());
}

std::string outside_json(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    std::size_t pos = 0;
    while (pos < json.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> decoded = decode_utf8(json, pos);
        if (!decoded) {
            out += "\\ufffd";
        } else if (*decoded == '\t' || *decoded == '\n' || *decoded == '\r') {
            out += ' ';
        } else if (needs_escape(*decoded)) {
            append_escape(out, *decoded);
        } else {
            out.append(json, start, pos - start);
        }
    }
    return out;
}

}  // namespace ostrelin
