#pragma once
// Key patterns of hotkey bindings ("Shift+!", "Alt+1", "Space").

#include <optional>
#include <string_view>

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

}  // namespace ostrelin::tui
