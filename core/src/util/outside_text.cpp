#include "util/outside_text.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace ostrelin {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::string outside_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> decoded = decode_utf8(text, pos);
        if (!decoded) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
        } else if (is_control(*decoded)) {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(*decoded));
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

}  // namespace ostrelin
