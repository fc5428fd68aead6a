#pragma once
// Cell colours and text attributes.

#include <cstdint>
#include <optional>

namespace ostrelin::term {

// The colours the screen uses, named as terminals draw them: Gray is the
// normal white (SGR 37), White the bright one (97), DarkGray bright black (90).
enum class Color : std::uint8_t { Black, Red, Green, Yellow, Blue, Cyan, Gray, DarkGray, White };

// A colour or none, in one byte: equal styles have equal bytes, so rows of
// cells compare as memory.
class OptionalColor {
public:
    constexpr OptionalColor() = default;
    constexpr OptionalColor(std::nullopt_t) {}
    constexpr OptionalColor(Color c) : code_(static_cast<std::uint8_t>(static_cast<int>(c) + 1)) {}

    constexpr explicit operator bool() const { return code_ != 0; }
    constexpr Color operator*() const { return static_cast<Color>(code_ - 1); }

    constexpr bool operator==(const OptionalColor&) const = default;

private:
    std::uint8_t code_ = 0;
};

// An absent colour leaves the terminal's own colour showing.
struct Style {
    OptionalColor fg;
    OptionalColor bg;
    bool bold = false;

    // This style with `over` laid on top: set colours replace, bold adds.
    constexpr Style patch(const Style& over) const {
        return {over.fg ? over.fg : fg, over.bg ? over.bg : bg, bold || over.bold};
    }

    constexpr bool operator==(const Style&) const = default;
};

constexpr Style fg(Color c) { return {c, std::nullopt, false}; }
constexpr Style fg_bold(Color c) { return {c, std::nullopt, true}; }
constexpr Style on(Color fore, Color back, bool bold = false) { return {fore, back, bold}; }

}  // namespace ostrelin::term
