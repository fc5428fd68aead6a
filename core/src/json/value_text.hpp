#pragma once
// A dynamic JSON value as plain text (ids, account ids, lenient text fields).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrelin::json {

// null: empty; string: itself; number: the JSON writer's text; booleans: their
// words; arrays and objects: compact JSON text with keys in ascending order.
std::string json_value_to_string(const nlohmann::json& value);

// Compact JSON text: no blanks, strings escaped, object keys ascending,
// floats in the JSON writer's form (non-finite ones as null).
std::string compact_json_text(const nlohmann::json& value);

// The first key of an object's compact text; nothing for any other value and
// for an empty object.
std::optional<std::string> first_object_key(std::string_view compact_text);

}  // namespace ostrelin::json
