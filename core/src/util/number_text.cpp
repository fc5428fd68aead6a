/*
 * Formats doubles from the shortest round-trip digits that std::to_chars gives in scientific form.
 * Those digits are split into a sign, a digit string and a decimal exponent, then laid out in
 * fixed or exponent notation. The two public functions differ only in where they switch notation
 * and whether a non-negative exponent gets a plus sign.
 */
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ostrelin {

namespace {

// value = (negative ? -1 : 1) * d.ddd * 10^exponent, digits without leading
// or trailing zeros (except the single digit "0").
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal shortest_decimal(double value) {
    char buffer[64];
    // For 0.00125, to_chars gives "1.25e-03": the loop keeps the digits "125", and from_chars
    // reads the exponent -3 once any leading '+' is dropped, since from_chars would refuse it.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    Decimal decimal;
    if (text.front() == '-') {
        decimal.negative = true;
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') decimal.digits.push_back(c);
    }
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.exponent);
    return decimal;
}

std::string fixed_text(const Decimal& d) {
    std::string out = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    // Digits 125 with exponent -3 give "0.", two zeros, then 125, which is "0.00125".
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else if (d.exponent >= count - 1) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.exponent - (count - 1)), '0');
        out += ".0";
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(d.exponent) + 1);
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(d.exponent) + 1);
    }
    return out;
}

std::string exponent_text(const Decimal& d, bool signed_exponent) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += 'e';
    if (signed_exponent && d.exponent >= 0) out += '+';
    out += std::to_string(d.exponent);
    return out;
}

}  // namespace

std::string debug_float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const double magnitude = std::fabs(value);
    Decimal decimal = shortest_decimal(value);
    // Zero stays in fixed form: its digits "0" and exponent 0 give "0.0", or "-0.0" for negative
    // zero.
    if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
        return exponent_text(decimal, false);
    }
    return fixed_text(decimal);
}

std::string json_float_text(double value) {
    const double magnitude = std::fabs(value);
    Decimal decimal = shortest_decimal(value);
    if (magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
        return fixed_text(decimal);
    }
    return exponent_text(decimal, true);
}

}  // namespace ostrelin
