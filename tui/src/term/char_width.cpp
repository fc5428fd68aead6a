#include "term/char_width.hpp"

#include <clocale>
#include <cwchar>
#include <cwctype>

#include "util/utf8.hpp"

namespace ostrelin::term {

namespace {

// A UTF-8 character-type locale, created once; null when the system has none.
locale_t utf8_locale() {
    static const locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t{})) return l;
        }
        return locale_t{};
    }();
    return loc;
}

}  // namespace

int char_width(char32_t ch) {
    if (ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0)) return -1;
    if (ch < 0x7f) return 1;
    const locale_t loc = utf8_locale();
    if (!loc) return 1;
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
        if (w > 0) width += static_cast<std::size_t>(w);
        text.remove_prefix(step.length);
    }
    return width;
}

}  // namespace ostrelin::term
