#include "tws/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ostrelin::tws {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number text that is out of the double range is tiny rather than
// huge: the power of ten of its first non-zero digit is negative.
bool is_tiny(std::string_view text) {
    long long leading = 0;  // digits before the point, from the first non-zero one
    long long zeros = 0;    // zeros after the point before the first non-zero digit
    bool point = false;
    bool nonzero = false;
    std::size_t i = 0;
    for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            point = true;
        } else if (!nonzero && text[i] == '0') {
            if (point) ++zeros;
        } else {
            nonzero = true;
            if (!point) ++leading;
        }
    }
    if (!nonzero) return true;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        constexpr long long kCap = 1'000'000'000;
        for (; i < text.size() && is_digit(text[i]); ++i)
            exponent = std::min(kCap, exponent * 10 + (text[i] - '0'));
        if (negative) exponent = -exponent;
    }
    const long long power = leading > 0 ? leading - 1 : -(zeros + 1);
    return power + exponent < 0;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        const bool negative = text.front() == '-';
        const double magnitude =
            is_tiny(text.substr(negative ? 1 : 0)) ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace ostrelin::tws
