#pragma once
// The reader's error texts and how they name what was found.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrelin::json {

// What was found, as the error texts name it: null, boolean `true`,
// integer `5`, floating point `5.0`, string "x", sequence, map.
std::string found_text(const nlohmann::json& value);
std::string found_unsigned(std::uint64_t value);
std::string found_signed(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view text);

// Float text of "floating point `{}`": shortest round-trip digits, fixed for
// 1e-5 <= |x| < 1e16 ("5.0"), else with an unsigned positive exponent ("1e16").
std::string found_float_digits(double value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace ostrelin::json
