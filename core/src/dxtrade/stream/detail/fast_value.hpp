#pragma once
// Values read straight from the text with simdjson's on-demand API, by the
// exact reader's rules. Whatever these helpers are not sure of (escapes, a
// number form that needs the exact reader's judgement, deep nesting) they
// refuse, and the caller then reads the whole part the exact way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>
#include <nlohmann/json.hpp>

namespace ostrelin::dxtrade::fast {

namespace od = simdjson::ondemand;

// Open containers, the envelope's included, beyond which the fast path gives
// up; well inside the exact reader's limit, so it never decides that limit.
inline constexpr int kMaxDepth = 64;

// One scalar as the exact reader scans it: integers unsigned when not
// negative, signed when negative, every other number a float.
struct Scalar {
    enum class Kind { Null, Bool, String, Unsigned, Signed, Float };
    Kind kind = Kind::Null;
    std::string_view text;  // a string's bytes, without the quotes
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;

    bool is_number() const { return kind >= Kind::Unsigned; }
    double as_double() const;
    // The value the exact reader would build for it.
    nlohmann::json to_json() const;
};

// Nothing for a container, a string with an escape or a control byte, or a
// number the fast path leaves to the exact reader.
std::optional<Scalar> scalar(od::value& value);

// True when the value is the literal null.
bool is_null(od::value& value);

// A key without escapes (an escaped key might unescape to a known one).
std::optional<std::string_view> plain_key(od::field& field);

// Checks a value as the exact reader would read it, without keeping it.
// `depth` counts the containers open around the value.
bool skip_checked(od::value& value, int depth);

// The value as the exact reader builds it (a repeated key keeps its last value).
std::optional<nlohmann::json> any_value(od::value& value, int depth);

// Replaces `out` with the compact text json::compact_json_text writes of the
// value the exact reader builds; false when the fast path gives up.
bool compact_text(od::value& value, int depth, std::string& out);

}  // namespace ostrelin::dxtrade::fast
