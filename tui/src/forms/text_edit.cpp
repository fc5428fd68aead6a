#include "forms/text_edit.hpp"

#include <charconv>

namespace ostrelin::tui {

void append_utf8(std::string& text, char32_t ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) return;
    if (ch < 0x80) {
        text.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x110000) {
        text.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

void pop_utf8(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) return;
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::optional<double> parse_float(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace ostrelin::tui
