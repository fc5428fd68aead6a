/*
 * Reads values that tolerate mismatched JSON types: optional strings from any value, optional
 * floats from numbers or float text, and amounts that are absent unless numeric. parse_float_text
 * checks the float grammar itself before handing the digits to std::from_chars. decimal_overflows
 * settles values beyond a double's range as infinity or zero.
 */
#include "json/lenient.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/error_text.hpp"
#include "json/text_reader.hpp"
#include "json/value_text.hpp"

namespace ostrelin::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// Beyond the range of a double: true for too large, false for too small.
bool decimal_overflows(std::string_view number) {
    const auto e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        // The exponent is capped at one billion while it is built up, so a long run of digits
        // cannot overflow long long yet still reads as far out of range.
        for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // Position of the first significant digit relative to the decimal point.
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        // The first significant digit in the integer part sits at power (integer digits minus one
        // plus exponent). "1e400" gives 1 + 400 > 0, too large; "1e-400" gives 1 - 400, too small.
        return static_cast<long long>(whole.size() - first) + exponent > 0;
    }
    if (point == std::string_view::npos) return false;
    const auto nonzero = mantissa.substr(point + 1).find_first_not_of('0');
    if (nonzero == std::string_view::npos) return false;
    // For a fraction the power depends on the zeros before the first nonzero digit. "0.001e500"
    // gives 500 - 2 > 0, too large, while "0.5e-400" gives -400, too small.
    return exponent - static_cast<long long>(nonzero) > 0;
}

}  // namespace

ReadResult<double> parse_float_text(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse float from empty string");
    const std::string_view invalid = "invalid float literal";
    bool negative = false;
    std::string_view rest = text;
    // The sign is stripped before from_chars, which rejects a leading plus, and put back at the
    // end; for nan it is dropped.
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    }
    // At least one digit is needed on either side of the point, so "5." and ".5" pass but "."
    // fails; an exponent likewise needs a digit.
    if (digits == 0) return std::unexpected(std::string(invalid));
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        const std::size_t exponent_start = i;
        while (i < rest.size() && is_digit(rest[i])) ++i;
        if (i == exponent_start) return std::unexpected(std::string(invalid));
    }
    if (i != rest.size()) return std::unexpected(std::string(invalid));

    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range || std::isinf(value)) {
        // An out-of-range result is decided by magnitude alone, giving infinity or 0.0 before the
        // sign is applied.
        value = decimal_overflows(rest) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != rest.data() + rest.size()) {
        return std::unexpected(std::string(invalid));
    }
    return negative ? -value : value;
}

std::optional<std::string> deserialize_opt_string_lenient(nlohmann::json value) {
    if (value.is_null()) return std::nullopt;
    // The parameter is taken by value so its string can be moved out.
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    return json_value_to_string(value);
}

ReadResult<std::optional<std::string>> deserialize_opt_string_lenient_text(std::string_view text) {
    TextReader reader(text);
    auto value = reader.parse_value();
    if (!value) return std::unexpected(value.error().text());
    if (auto end = reader.end(); !end) return std::unexpected(end.error().text());
    return deserialize_opt_string_lenient(std::move(*value));
}

ReadResult<std::optional<double>> deserialize_opt_f64_lenient(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Only these two spellings mean absent. "NAN" goes on to parse_float_text and comes back
        // as a present NaN value, and "inf" as infinity.
        if (text == "NaN" || text == "nan") return std::nullopt;
        auto parsed = parse_float_text(text);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        return *parsed;
    }
    return std::unexpected(invalid_type(found_text(value), "a float or the string \"NaN\""));
}

std::optional<double> deserialize_opt_amount_lenient(const nlohmann::json& value) {
    // Strings, even numeric ones like "5", give absent.
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}

}  // namespace ostrelin::json
