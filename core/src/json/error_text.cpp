/*
 * Builds the reader's error messages, naming what was found by its JSON type: quoted integers and
 * floats, escaped strings, and plain words for containers and null. The invalid_* and field
 * helpers wrap those names in fixed sentence shapes such as "invalid type: ..., expected ...".
 */
#include "json/error_text.hpp"

#include <cmath>

#include <fmt/format.h>

#include "util/number_text.hpp"

namespace ostrelin::json {

std::string found_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }

std::string found_signed(std::int64_t value) { return fmt::format("integer `{}`", value); }

std::string found_float_digits(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = json_float_text(value);
    // Drops the plus after the e, so a text like "1e+16" becomes "1e16"; a negative exponent keeps
    // its minus.
    if (const auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return text;
}

std::string found_float(double value) {
    return fmt::format("floating point `{}`", found_float_digits(value));
}

// Quoted with the escapes of a debug-printed text: quote, backslash, the
// usual control escapes and \u{..} for the other control characters.
std::string found_string(std::string_view text) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            // All other bytes, including other UTF-8 sequences, are copied unchanged.
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

std::string found_text(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Type::number_integer: return found_signed(value.get<std::int64_t>());
        case Type::number_unsigned: return found_unsigned(value.get<std::uint64_t>());
        case Type::number_float: return found_float(value.get<double>());
        case Type::string: return found_string(value.get_ref<const std::string&>());
        case Type::array: return "sequence";
        case Type::object: return "map";
        case Type::binary: return "byte array";
        // Null and discarded values both fall through to "null".
        case Type::null:
        case Type::discarded: break;
    }
    return "null";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

// Unlike the other texts this one has no colon: "invalid length 1, expected ...".
std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

}  // namespace ostrelin::json
