/*
 * Trims blanks and parses a whole entry as a double, so text with stray spaces still reads.
 */
#include "forms/text_edit.hpp"

#include <charconv>

namespace ostrelin::tui {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    // For "  ab \n", first is 2 and the last non-blank is 3, so the length is 2 and "ab" is
    // returned.
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<double> parse_float(std::string_view text) {
    text = trim(text);
    // std::from_chars takes no leading '+', so one is dropped here; "+-5" is refused so only one
    // sign is accepted.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text such as "1.5x" leaves end short of the size and is refused, as is an
    // out-of-range value.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace ostrelin::tui
