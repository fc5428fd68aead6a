#pragma once
// Key patterns of hotkey bindings ("Shift+!", "Alt+1", "Space"), parsed once
// per binding list so a key press only compares.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "term/key.hpp"

namespace ostrelin::tui {

struct KeyPattern {
    term::KeyCode code;
    term::Modifiers modifiers = term::kNoModifiers;

    bool operator==(const KeyPattern&) const = default;
};

// The pattern of a binding's key text; nullopt when the last '+'-separated
// part names no key (so "Shift++", "Ctrl+" and "" never match).
std::optional<KeyPattern> parse_key_pattern(std::string_view text);

// Same key, and the pattern's modifiers equal the press's, with or without
// Shift added: Shift in a pattern is optional, Ctrl and Alt must agree. A
// capital letter also matches its pattern without Shift ("Y" and "Shift+Y").
bool key_pattern_matches(const KeyPattern& pattern, term::KeyCode code, term::Modifiers modifiers);

struct Hotkey {
    KeyPattern pattern;
    HotkeyBinding binding;
};

// The bindings whose key text parses, in list order; the others could never match.
std::vector<Hotkey> parse_hotkeys(const std::vector<HotkeyBinding>& bindings);

// The first hotkey that matches the press, or nullptr.
const HotkeyBinding* find_hotkey(std::span<const Hotkey> hotkeys, term::KeyCode code,
                                 term::Modifiers modifiers);

}  // namespace ostrelin::tui
