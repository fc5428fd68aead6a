#pragma once
// The three lenient value readers. Each is called only for a key that is present.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/read_result.hpp"

namespace ostrelin::json {

// null: absent; a string: itself; anything else: its text (json_value_to_string).
std::optional<std::string> deserialize_opt_string_lenient(nlohmann::json value);

// The same rules over one JSON value given as text (whole text, trailing white
// space only); fails only on malformed text, with line and column.
ReadResult<std::optional<std::string>> deserialize_opt_string_lenient_text(std::string_view text);

// null, "NaN", "nan": absent; a number: its value; another string: parsed as a
// float; true, false, arrays and objects fail.
ReadResult<std::optional<double>> deserialize_opt_f64_lenient(const nlohmann::json& value);

// A number: its value; anything else: absent. Never fails.
std::optional<double> deserialize_opt_amount_lenient(const nlohmann::json& value);

// Float text as a float field's string accepts it: sign, digits with optional
// fraction and exponent, or inf / infinity / nan in any case. Errors are
// "cannot parse float from empty string" and "invalid float literal".
ReadResult<double> parse_float_text(std::string_view text);

}  // namespace ostrelin::json
