#pragma once
// One key press as the terminal reports it: a key code and modifier flags.

#include <cstdint>

namespace ostrelin::term {

enum class KeyKind : std::uint8_t {
    Char,
    Enter,
    Esc,
    Tab,
    BackTab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Delete,
    Insert,
    F,
};

struct KeyCode {
    KeyKind kind = KeyKind::Char;
    // The character for Char keys, the number 1-12 for F keys, else 0.
    char32_t ch = 0;

    static constexpr KeyCode character(char32_t c) { return {KeyKind::Char, c}; }
    static constexpr KeyCode named(KeyKind k) { return {k, 0}; }
    static constexpr KeyCode function(int n) { return {KeyKind::F, static_cast<char32_t>(n)}; }

    bool is_char(char32_t c) const { return kind == KeyKind::Char && ch == c; }
    bool operator==(const KeyCode&) const = default;
};

using Modifiers = std::uint8_t;
inline constexpr Modifiers kNoModifiers = 0;
inline constexpr Modifiers kShift = 1 << 0;
inline constexpr Modifiers kCtrl = 1 << 1;
inline constexpr Modifiers kAlt = 1 << 2;

struct KeyEvent {
    KeyCode code;
    Modifiers modifiers = kNoModifiers;

    bool operator==(const KeyEvent&) const = default;
};

}  // namespace ostrelin::term
