#include "term/char_width.hpp"

#include <array>
#include <clocale>
#include <cwchar>
#include <cwctype>

#include "util/utf8.hpp"

namespace ostrelin::term {

namespace {

constexpr char32_t kZwnj = 0x200c;
constexpr char32_t kZwj = 0x200d;
constexpr char32_t kGraphemeJoiner = 0x034f;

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

// The C library's class of combining marks (none without the locale).
wctype_t combining_class() {
    static const wctype_t cls = utf8_locale() ? wctype_l("combining", utf8_locale()) : 0;
    return cls;
}

constexpr bool is_control(char32_t ch) {
    return ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0);
}

constexpr bool in(char32_t ch, char32_t first, char32_t last) { return ch >= first && ch <= last; }

constexpr bool is_variation_selector(char32_t ch) {
    return in(ch, 0xfe00, 0xfe0f) || in(ch, 0xe0100, 0xe01ef) || in(ch, 0x180b, 0x180d) ||
           ch == 0x180f;
}

constexpr bool is_emoji_modifier(char32_t ch) { return in(ch, 0x1f3fb, 0x1f3ff); }

constexpr bool is_bidi_control(char32_t ch) {
    return in(ch, 0x202a, 0x202e) || in(ch, 0x2066, 0x2069) || ch == 0x200e || ch == 0x200f ||
           ch == 0x061c;
}

// Tag characters follow an emoji in subdivision flags.
constexpr bool is_tag(char32_t ch) { return in(ch, 0xe0020, 0xe007f); }

// A malformed or cut-off byte, as next_char_lossy reads it.
bool is_malformed(const Utf8Step& step) { return step.ch == 0xfffd && step.length == 1; }

struct CharClass {
    // wcwidth's answer: -1 for what the C library does not know.
    std::int8_t width = 1;
    // Belongs to the grapheme before it.
    bool attaches = false;
    // Terminals disagree on its width.
    bool odd = false;
};

CharClass look_up(char32_t ch) {
    const locale_t loc = utf8_locale();
    if (!loc) return {};
    const locale_t previous = uselocale(loc);
    const int width = wcwidth(static_cast<wchar_t>(ch));
    uselocale(previous);
    const wctype_t combining = combining_class();
    const bool mark =
        width == 0 && combining != 0 && iswctype_l(static_cast<wint_t>(ch), combining, loc);
    const bool joiner = ch == kZwj || ch == kZwnj || ch == kGraphemeJoiner;
    return {static_cast<std::int8_t>(width),
            mark || ch == kZwj || ch == kZwnj || is_variation_selector(ch) ||
                is_emoji_modifier(ch) || is_tag(ch),
            width < 0 || (width == 0 && !mark) || joiner || is_variation_selector(ch) ||
                is_emoji_modifier(ch) || is_bidi_control(ch)};
}

// The C library's answers for the characters seen last: the screen draws
// the same few non-ASCII characters every frame.
CharClass classify(char32_t ch) {
    struct Entry {
        char32_t ch = 0;
        CharClass cls;
    };
    thread_local std::array<Entry, 256> seen;
    Entry& entry = seen[ch % seen.size()];
    if (entry.ch != ch) entry = {ch, look_up(ch)};
    return entry.cls;
}

}  // namespace

int char_width(char32_t ch) {
    if (is_control(ch)) return -1;
    if (ch < 0x7f) return 1;
    const int w = classify(ch).width;
    // Unassigned characters report -1; give them one column like terminals do.
    return w < 0 ? 1 : w;
}

bool is_upper(char32_t ch) {
    if (ch < 0x80) return ch >= 'A' && ch <= 'Z';
    const locale_t loc = utf8_locale();
    return loc && iswupper_l(static_cast<wint_t>(ch), loc);
}

Grapheme next_grapheme(std::string_view text) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80 && (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80)) {
        // Plain ASCII, the common case: nothing can attach to it.
        return {1, byte, 1, static_cast<std::uint8_t>(is_control(byte) ? 0 : 1), false};
    }
    const Utf8Step step = next_char_lossy(text);
    Grapheme g{step.length, step.ch, step.length};
    if (is_malformed(step)) {
        g.width = 1;
        return g;
    }
    if (is_control(step.ch)) return g;
    const CharClass first = classify(step.ch);
    bool odd = first.odd;
    // A joiner pulls the next character in, whatever it is: that is how
    // emoji sequences are built.
    bool joined = step.ch == kZwj;
    std::size_t end = step.length;
    while (end < text.size()) {
        const Utf8Step next = next_char_lossy(text.substr(end));
        if (is_malformed(next) || is_control(next.ch)) break;
        const CharClass c = classify(next.ch);
        if (!joined && !c.attaches) break;
        odd = odd || c.odd;
        joined = next.ch == kZwj;
        end += next.length;
    }
    g.length = end;
    g.odd = odd;
    if (odd) {
        g.width = 1;
    } else if (!first.attaches && first.width > 0) {
        g.width = static_cast<std::uint8_t>(first.width > 1 ? 2 : 1);
    }
    return g;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    while (!text.empty()) {
        const Grapheme g = next_grapheme(text);
        width += g.width;
        text.remove_prefix(g.length);
    }
    return width;
}

}  // namespace ostrelin::term
