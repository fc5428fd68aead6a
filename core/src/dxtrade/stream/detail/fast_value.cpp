/*
 * Reads simdjson on-demand values under stricter rules than the exact reader, and gives up
 * (nothing or false) instead of deciding. It gives up on escaped or control-byte strings, negative
 * zero, integers with too many digits, infinite floats and nesting at kMaxDepth. `scalar` is the
 * base of the other readers: `skip_checked` walks and checks a value without keeping it,
 * `any_value` builds an nlohmann value, and `compact_text` writes compact text. In that text,
 * object keys are sorted and repeated keys are dropped, so it matches the exact reader's object.
 * `compact_text` keeps a thread-local stack of written members between calls and clears it each
 * time it starts.
 */
#include "dxtrade/stream/detail/fast_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "json/lenient.hpp"
#include "util/number_text.hpp"

namespace ostrelin::dxtrade::fast {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The raw token can carry white space that runs up to the next separator. It is trimmed so that
// the comparisons with "null", "true" and the closing quote see only the value.
std::string_view trimmed(std::string_view token) {
    while (!token.empty() && is_blank(token.back())) token.remove_suffix(1);
    return token;
}

// The bytes between the quotes, when none of them needs unescaping or checking.
std::optional<std::string_view> plain_string(const char* start) {
    // The scan stops at the first quote, so the view runs from `start` up to the end of the
    // string's content.
    const char* end = start;
    while (*end != '"') {
        if (*end == '\\' || static_cast<unsigned char>(*end) < 0x20) return std::nullopt;
        ++end;
    }
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

// A decimal without exponent of at most 15 digits, such as a price: its
// digits and the power of ten are exact doubles, so one division rounds
// exactly as reading the whole text does.
std::optional<double> short_decimal(std::string_view token, bool negative) {
    // Indexed by the number of fraction digits, which is 1 to 15 because at most 15 digits pass
    // the check below.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    int count = 0;
    // -1 means no point has been seen yet. After the point it counts the fraction digits; for
    // example, "1.2345" gives digits 12345, fraction 4, and the result 12345 / 1e4.
    int fraction = -1;
    for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '.') {
            fraction = 0;
            continue;
        }
        // Fifteen digits stay below 10^15, which is under 2^53, so the digit value is exact as a
        // double. An exponent letter is not a digit, so exponent forms also end up here and go to
        // the full parse.
        if (!is_digit(c) || ++count > 15) return std::nullopt;
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        if (fraction >= 0) ++fraction;
    }
    // Without a point, fraction stays at -1. Integers never reach this function, but the check
    // keeps the table index at 1 or more.
    if (fraction <= 0) return std::nullopt;
    const double value = static_cast<double>(digits) / kPowers[fraction];
    return negative ? -value : value;
}

// Checks the JSON number grammar: an optional minus, a lone leading zero or a run of digits, a
// fraction with at least one digit, and an exponent with at least one digit. The whole token must
// be used up.
std::optional<Scalar> number_scalar(std::string_view token) {
    const std::size_t n = token.size();
    const bool negative = token[0] == '-';
    std::size_t i = negative ? 1 : 0;
    const std::size_t int_start = i;
    if (i >= n || !is_digit(token[i])) return std::nullopt;
    // A leading zero takes one digit only. In "012", i stops at '1', so the final check `i != n`
    // refuses the token.
    if (token[i] == '0') {
        ++i;
    } else {
        while (i < n && is_digit(token[i])) ++i;
    }
    const std::size_t int_digits = i - int_start;
    bool is_float = false;
    if (i < n && token[i] == '.') {
        const std::size_t from = ++i;
        while (i < n && is_digit(token[i])) ++i;
        if (i == from) return std::nullopt;
        is_float = true;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        const std::size_t from = i;
        while (i < n && is_digit(token[i])) ++i;
        if (i == from) return std::nullopt;
        is_float = true;
    }
    if (i != n) return std::nullopt;

    // Negative zero, in every form, is the exact reader's to judge.
    Scalar out;
    if (!is_float) {
        if (negative && token[int_start] == '0') return std::nullopt;
        // Short enough that neither overflow nor the signed range can come up.
        if (int_digits > (negative ? 18U : 19U)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t k = int_start; k < n; ++k)
            value = value * 10 + static_cast<std::uint64_t>(token[k] - '0');
        if (negative) {
            out.kind = Scalar::Kind::Signed;
            // The value is below 10^18 here, so the negation cannot overflow.
            out.signed_value = -static_cast<std::int64_t>(value);
        } else {
            out.kind = Scalar::Kind::Unsigned;
            out.unsigned_value = value;
        }
        return out;
    }
    // The short exact division is tried first; exponents, longer digit runs and other forms fall
    // back to the full float parse.
    std::optional<double> value = short_decimal(token, negative);
    if (!value) {
        const auto parsed = json::parse_float_text(token);
        if (!parsed) return std::nullopt;
        value = *parsed;
    }
    // An overflowing text such as "1e400" and a negative value that reads as zero, such as "-0.0"
    // or "-1e-400", are left to the exact reader.
    if (std::isinf(*value) || (negative && *value == 0.0)) return std::nullopt;
    out.kind = Scalar::Kind::Float;
    out.float_value = *value;
    return out;
}

// One member of an object written out: its key and where its value's text is.
struct WrittenMember {
    // The key's bytes as they sit in the parsed text; `from` and `to` mark where the member's
    // value text lies within the output string.
    std::string_view key;
    std::size_t from = 0;
    std::size_t to = 0;
};

// The members of the objects being written, innermost last; kept between
// calls so that writing allocates nothing once it has warmed up.
thread_local std::vector<WrittenMember> written_members;

void append_integer(std::string& out, auto value) {
    // The longest 64-bit value is 20 characters: 20 digits for the largest unsigned value, or a
    // sign and 19 digits for the smallest signed one.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

void append_scalar(std::string& out, const Scalar& scalar) {
    switch (scalar.kind) {
        case Scalar::Kind::Null: out += "null"; return;
        case Scalar::Kind::Bool: out += scalar.boolean ? "true" : "false"; return;
        // A scalar string holds nothing that needs escaping.
        case Scalar::Kind::String:
            out += '"';
            out += scalar.text;
            out += '"';
            return;
        case Scalar::Kind::Unsigned: append_integer(out, scalar.unsigned_value); return;
        case Scalar::Kind::Signed: append_integer(out, scalar.signed_value); return;
        // Scalar floats are finite.
        case Scalar::Kind::Float: out += json_float_text(scalar.float_value); return;
    }
}

// Rewrites the members written after `start` in ascending key order, a
// repeated key keeping its last value, as the exact reader's object holds them.
void put_in_key_order(std::string& out, std::size_t start, std::span<WrittenMember> members) {
    // A stable sort keeps the members that share a key in their written order, so the last one
    // written stays last among them. For keys b, a, b, the result is a, b (first), b (second), and
    // the first b is skipped below.
    std::ranges::stable_sort(members, {}, &WrittenMember::key);
    std::string sorted;
    sorted.reserve(out.size() - start);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        if (!sorted.empty()) sorted += ',';
        sorted += '"';
        sorted += members[i].key;
        sorted += "\":";
        sorted.append(out, members[i].from, members[i].to - members[i].from);
    }
    // Everything after `start` belongs to this object, because nested objects finished earlier and
    // already rewrote their own text in place.
    out.replace(start, std::string::npos, sorted);
}

bool append_compact(od::value& value, int depth, std::string& out) {
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::object) {
        od::object object;
        if (depth >= kMaxDepth || value.get_object().get(object)) return false;
        out += '{';
        const std::size_t start = out.size();
        const std::size_t first = written_members.size();
        bool ascending = true;
        for (auto member : object) {
            od::field field;
            if (std::move(member).get(field)) return false;
            const auto key = plain_key(field);
            if (!key) return false;
            // `back()` is the previous member of this object, because each nested object resized
            // the stack back when it finished. The strict comparison also marks a repeated key as
            // not ascending, so repeats are removed by the sort step.
            if (written_members.size() > first) {
                if (!(written_members.back().key < *key)) ascending = false;
                out += ',';
            }
            out += '"';
            out += *key;
            out += "\":";
            const std::size_t from = out.size();
            if (!append_compact(field.value(), depth + 1, out)) return false;
            // The member is pushed only after its value is written, so the nested members pushed
            // during the recursive call have already been popped.
            written_members.push_back({*key, from, out.size()});
        }
        if (!ascending) {
            put_in_key_order(out, start, std::span(written_members).subspan(first));
        }
        written_members.resize(first);
        out += '}';
        return true;
    }
    if (type == od::json_type::array) {
        od::array array;
        if (depth >= kMaxDepth || value.get_array().get(array)) return false;
        out += '[';
        bool first = true;
        for (auto element : array) {
            od::value item;
            if (element.get(item)) return false;
            if (!first) out += ',';
            first = false;
            if (!append_compact(item, depth + 1, out)) return false;
        }
        out += ']';
        return true;
    }
    const auto read = scalar(value);
    if (!read) return false;
    append_scalar(out, *read);
    return true;
}

}  // namespace

// Null, Bool and String fall through to `float_value`, so callers check `is_number()` first, as
// `OptFloat` and `LenientAmount` do.
double Scalar::as_double() const {
    switch (kind) {
        case Kind::Unsigned: return static_cast<double>(unsigned_value);
        case Kind::Signed: return static_cast<double>(signed_value);
        default: return float_value;
    }
}

nlohmann::json Scalar::to_json() const {
    switch (kind) {
        case Kind::Null: return nlohmann::json(nullptr);
        case Kind::Bool: return nlohmann::json(boolean);
        case Kind::String: return nlohmann::json(std::string(text));
        case Kind::Unsigned: return nlohmann::json(unsigned_value);
        case Kind::Signed: return nlohmann::json(signed_value);
        case Kind::Float: break;
    }
    return nlohmann::json(float_value);
}

// The first byte of the trimmed token chooses the case; any text that fits none of them gives up.
std::optional<Scalar> scalar(od::value& value) {
    const std::string_view token = trimmed(value.raw_json_token());
    if (token.empty()) return std::nullopt;
    Scalar out;
    switch (token[0]) {
        case 'n':
            if (token != "null") return std::nullopt;
            return out;
        case 't':
        case 'f':
            if (token != "true" && token != "false") return std::nullopt;
            out.kind = Scalar::Kind::Bool;
            out.boolean = token[0] == 't';
            return out;
        case '"': {
            const auto text = plain_string(token.data() + 1);
            // The closing quote must end the token.
            if (!text || text->size() + 2 != token.size()) return std::nullopt;
            // Consumed, or simdjson's skipping would take a following ":" for
            // a key's and read malformed text as well-formed.
            if (value.get_raw_json_string().error()) return std::nullopt;
            out.kind = Scalar::Kind::String;
            out.text = *text;
            return out;
        }
        default:
            if (token[0] != '-' && !is_digit(token[0])) return std::nullopt;
            return number_scalar(token);
    }
}

bool is_null(od::value& value) { return trimmed(value.raw_json_token()) == "null"; }

// Any key with an escape or a control byte gives up, so every key that the readers compare or
// write is exactly its own bytes.
std::optional<std::string_view> plain_key(od::field& field) {
    return plain_string(field.key().raw());
}

// Each nested key and scalar is held to the same checks as a value that is read, so a skipped
// member cannot make the fast path accept text that it would refuse when reading.
bool skip_checked(od::value& value, int depth) {
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type == od::json_type::object) {
        od::object object;
        if (depth >= kMaxDepth || value.get_object().get(object)) return false;
        for (auto member : object) {
            od::field field;
            if (std::move(member).get(field) || !plain_key(field) ||
                !skip_checked(field.value(), depth + 1)) {
                return false;
            }
        }
        return true;
    }
    if (type == od::json_type::array) {
        od::array array;
        if (depth >= kMaxDepth || value.get_array().get(array)) return false;
        for (auto element : array) {
            od::value item;
            if (element.get(item) || !skip_checked(item, depth + 1)) return false;
        }
        return true;
    }
    return scalar(value).has_value();
}

std::optional<nlohmann::json> any_value(od::value& value, int depth) {
    od::json_type type;
    if (value.type().get(type)) return std::nullopt;
    if (type == od::json_type::object) {
        od::object object;
        if (depth >= kMaxDepth || value.get_object().get(object)) return std::nullopt;
        auto out = nlohmann::json::object();
        for (auto member : object) {
            od::field field;
            if (std::move(member).get(field)) return std::nullopt;
            const auto key = plain_key(field);
            if (!key) return std::nullopt;
            auto item = any_value(field.value(), depth + 1);
            if (!item) return std::nullopt;
            // Assigning the key again replaces the earlier value, so a repeated key keeps its last
            // value.
            out[std::string(*key)] = std::move(*item);
        }
        return out;
    }
    if (type == od::json_type::array) {
        od::array array;
        if (depth >= kMaxDepth || value.get_array().get(array)) return std::nullopt;
        auto out = nlohmann::json::array();
        for (auto element : array) {
            od::value item;
            if (element.get(item)) return std::nullopt;
            auto read = any_value(item, depth + 1);
            if (!read) return std::nullopt;
            out.push_back(std::move(*read));
        }
        return out;
    }
    const auto read = scalar(value);
    if (!read) return std::nullopt;
    return read->to_json();
}

bool compact_text(od::value& value, int depth, std::string& out) {
    // Left over from a value the fast path gave up on.
    written_members.clear();
    out.clear();
    return append_compact(value, depth, out);
}

}  // namespace ostrelin::dxtrade::fast
