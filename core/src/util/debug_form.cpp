#include "util/debug_form.hpp"

#include <fmt/format.h>

#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

namespace {

// Control and invisible format characters; everything else prints as itself.
bool is_printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    switch (c) {
        case 0x00AD:
        case 0x061C:
        case 0x06DD:
        case 0x070F:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0xFEFF:
        case 0xFFFE:
        case 0xFFFF: return false;
        default: break;
    }
    return !((c >= 0x0600 && c <= 0x0605) || (c >= 0x200B && c <= 0x200F) ||
             (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
             (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFFF9 && c <= 0xFFFB) || c >= 0xF0000);
}

}  // namespace

std::string debug_form(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // The loop relies on decode_utf8 moving pos forward, also on a bad byte, so start..pos
        // spans exactly the character's bytes for the copy below.
        const std::optional<char32_t> decoded = decode_utf8(text, pos);
        if (!decoded) {
            out += "\xEF\xBF\xBD";  // a byte that is not UTF-8 shows as U+FFFD
            continue;
        }
        const char32_t c = *decoded;
        switch (c) {
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        if (!is_printable(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(text, start, pos - start);
        }
    }
    out += '"';
    return out;
}

std::string debug_form(double value) { return debug_float_text(value); }

std::string debug_form(bool value) { return value ? "true" : "false"; }

}  // namespace ostrelin
