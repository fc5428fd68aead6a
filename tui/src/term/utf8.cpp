/*
 * Decodes UTF-8 one character at a time and measures display width with wcwidth under a UTF-8
 * locale created once. display_width relies on next_char_lossy always advancing at least one byte.
 */
#include "term/utf8.hpp"

#include <clocale>
#include <cwchar>
#include <cwctype>

namespace ostrelin::term {

namespace {

// A UTF-8 character-type locale, created once; null when the system has none.
locale_t utf8_locale() {
    // Initialised once, on first call; the first of the names that loads wins.
    static const locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t{})) return l;
        }
        return locale_t{};
    }();
    return loc;
}

}  // namespace

Utf8Step decode_utf8(std::string_view bytes) {
    if (bytes.empty()) return {Utf8Step::Kind::Incomplete, 0, 0};
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return {Utf8Step::Kind::Char, b0, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    // Lead bytes 0xc0, 0xc1 and above 0xf4 are rejected: they could only start overlong forms or
    // values past 0x10ffff.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        len = 2, cp = b0 & 0x1f, min = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        len = 3, cp = b0 & 0x0f, min = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {Utf8Step::Kind::Invalid, 0, 1};
    }
    for (std::size_t i = 1; i < len; ++i) {
        // Text ending mid-sequence is Incomplete with length 0, so a caller can wait for more
        // bytes.
        if (i >= bytes.size()) return {Utf8Step::Kind::Incomplete, 0, 0};
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xc0) != 0x80) return {Utf8Step::Kind::Invalid, 0, 1};
        cp = (cp << 6) | (b & 0x3f);
    }
    // min rejects overlong forms: bytes E0 80 80 decode to 0, below 0x800, so they are Invalid, as
    // are surrogates.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return {Utf8Step::Kind::Invalid, 0, 1};
    return {Utf8Step::Kind::Char, cp, len};
}

Utf8Step next_char_lossy(std::string_view text) {
    Utf8Step step = decode_utf8(text);
    // Incomplete has length 0; replacing it with length 1 keeps callers moving.
    if (step.kind != Utf8Step::Kind::Char) step = {Utf8Step::Kind::Char, 0xfffd, 1};
    return step;
}

int char_width(char32_t ch) {
    if (ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0)) return -1;
    if (ch < 0x7f) return 1;
    const locale_t loc = utf8_locale();
    if (!loc) return 1;
    // The locale is switched for this thread only and restored after.
    const locale_t old = uselocale(loc);
    const int w = wcwidth(static_cast<wchar_t>(ch));
    uselocale(old);
    // Unassigned characters report -1; give them one column like terminals do.
    return w < 0 ? 1 : w;
}

bool is_upper(char32_t ch) {
    if (ch < 0x80) return ch >= 'A' && ch <= 'Z';
    const locale_t loc = utf8_locale();
    return loc && iswupper_l(static_cast<wint_t>(ch), loc);
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    while (!text.empty()) {
        const Utf8Step step = next_char_lossy(text);
        const int w = char_width(step.ch);
        // Control characters (-1) and zero-width marks add nothing.
        if (w > 0) width += static_cast<std::size_t>(w);
        text.remove_prefix(step.length);
    }
    return width;
}

}  // namespace ostrelin::term
