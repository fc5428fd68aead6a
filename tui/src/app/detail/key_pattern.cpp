/*
 * Turns hotkey key texts such as "Alt+1" into KeyPatterns and matches key presses against them.
 * parse_key_pattern splits the text on '+': each part before the last '+' is a modifier, and what
 * follows the last '+' is the key. parse_hotkeys keeps only the bindings that parse, in list
 * order, and find_hotkey returns the first of them that matches a press.
 */
#include "app/detail/key_pattern.hpp"

#include <array>
#include <utility>

#include "term/char_width.hpp"

namespace ostrelin::tui {

namespace {

using term::KeyCode;
using term::KeyKind;

std::optional<KeyCode> key_code_of(std::string_view part) {
    // A one-byte part is taken as that character, so a lone "!" or "+" names that key.
    if (part.size() == 1) return KeyCode::character(static_cast<unsigned char>(part[0]));
    static constexpr std::array<std::pair<std::string_view, KeyKind>, 8> kNamed{{
        {"Enter", KeyKind::Enter},
        {"Esc", KeyKind::Esc},
        {"Tab", KeyKind::Tab},
        {"Backspace", KeyKind::Backspace},
        {"Up", KeyKind::Up},
        {"Down", KeyKind::Down},
        {"Left", KeyKind::Left},
        {"Right", KeyKind::Right},
    }};
    // The names are compared case-sensitively, so "enter" names no key.
    for (const auto& [name, kind] : kNamed) {
        if (part == name) return KeyCode::named(kind);
    }
    // Space is a character key rather than a named KeyKind, so it is built as U' '.
    if (part == "Space") return KeyCode::character(U' ');
    return std::nullopt;
}

term::Modifiers modifier_of(std::string_view part) {
    if (part == "Shift") return term::kShift;
    if (part == "Alt") return term::kAlt;
    if (part == "Ctrl") return term::kCtrl;
    // An unknown modifier name adds no bits, so "Foo+x" parses as a plain x.
    return term::kNoModifiers;
}

}  // namespace

std::optional<KeyPattern> parse_key_pattern(std::string_view text) {
    term::Modifiers modifiers = term::kNoModifiers;
    std::size_t start = 0;
    for (std::size_t plus = text.find('+'); plus != std::string_view::npos;
         plus = text.find('+', start)) {
        modifiers |= modifier_of(text.substr(start, plus - start));
        start = plus + 1;
    }
    const std::optional<KeyCode> code = key_code_of(text.substr(start));
    if (!code) return std::nullopt;
    return KeyPattern{*code, modifiers};
}

bool key_pattern_matches(const KeyPattern& pattern, term::KeyCode code, term::Modifiers modifiers) {
    if (pattern.code != code) return false;
    // Example: the pattern "Shift+Y" matches Y pressed with Shift. The pattern "Ctrl+Shift+a" also
    // matches a pressed with only Ctrl.
    if (pattern.modifiers == modifiers || pattern.modifiers == (modifiers | term::kShift))
        return true;
    // The decoder marks every capital letter as Shifted, yet "Y" names that key too.
    const bool shifted_capital = code.kind == term::KeyKind::Char && term::is_upper(code.ch) &&
                                 (modifiers & term::kShift) != 0;
    return shifted_capital && pattern.modifiers == (modifiers & ~term::kShift);
}

std::vector<Hotkey> parse_hotkeys(const std::vector<HotkeyBinding>& bindings) {
    std::vector<Hotkey> hotkeys;
    for (const HotkeyBinding& binding : bindings) {
        if (const std::optional<KeyPattern> pattern = parse_key_pattern(binding.key))
            hotkeys.push_back({*pattern, binding});
    }
    return hotkeys;
}

const HotkeyBinding* find_hotkey(std::span<const Hotkey> hotkeys, term::KeyCode code,
                                 term::Modifiers modifiers) {
    for (const Hotkey& hotkey : hotkeys) {
        // The first match wins, so an earlier binding hides any later binding for the same key.
        if (key_pattern_matches(hotkey.pattern, code, modifiers)) return &hotkey.binding;
    }
    return nullptr;
}

}  // namespace ostrelin::tui
