#include "json/value_kinds.hpp"

#include <limits>
#include <type_traits>
#include <variant>

#include "json/lenient.hpp"
#include "json/value_text.hpp"

namespace ostrelin::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";

template <class I>
ReadResult<I> integer_from_value(const nlohmann::json& value, std::string_view expecting) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            return std::unexpected(invalid_value(found_unsigned(number), expecting));
        }
        return static_cast<I>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<I>::min() || number > std::numeric_limits<I>::max()) {
            return std::unexpected(invalid_value(found_signed(number), expecting));
        }
        return static_cast<I>(number);
    }
    return std::unexpected(invalid_type(found_text(value), expecting));
}

// A number at the reader, as a number field reads it; anything else is
// reported as not `expecting`.
TextResult<ScannedNumber> text_number(TextReader& reader, std::string_view expecting) {
    const auto next = reader.parse_whitespace();
    if (!next) return std::unexpected(reader.peek_error(std::string(eof_value)));
    if (*next == '-') {
        reader.eat();
        return reader.parse_number(false);
    }
    if (*next >= '0' && *next <= '9') return reader.parse_number(true);
    return std::unexpected(reader.peek_invalid_type(expecting));
}

template <class I>
TextResult<I> integer_from_text(TextReader& reader, std::string_view expecting) {
    auto number = text_number(reader, expecting);
    if (!number) return std::unexpected(std::move(number.error()));
    std::string failure;
    if (const auto* u = std::get_if<std::uint64_t>(&*number)) {
        if (*u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return static_cast<I>(*u);
        failure = invalid_value(found_unsigned(*u), expecting);
    } else if (const auto* s = std::get_if<std::int64_t>(&*number)) {
        if (*s >= std::numeric_limits<I>::min() && *s <= std::numeric_limits<I>::max()) {
            return static_cast<I>(*s);
        }
        failure = invalid_value(found_signed(*s), expecting);
    } else {
        failure = invalid_type(found_float(std::get<double>(*number)), expecting);
    }
    return std::unexpected(reader.fix(TextError{std::move(failure)}));
}

}  // namespace

ReadResult<std::string> Text::from_value(nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(found_text(value), "a string"));
    return std::move(value.get_ref<std::string&>());
}

TextResult<std::string> Text::from_text(TextReader& reader) {
    const auto next = reader.parse_whitespace();
    if (!next) return std::unexpected(reader.peek_error(std::string(eof_value)));
    if (*next != '"') return std::unexpected(reader.peek_invalid_type("a string"));
    reader.eat();
    return reader.parse_string();
}

ReadResult<std::int64_t> Int64::from_value(nlohmann::json& value) {
    return integer_from_value<std::int64_t>(value, "i64");
}

TextResult<std::int64_t> Int64::from_text(TextReader& reader) {
    return integer_from_text<std::int64_t>(reader, "i64");
}

ReadResult<std::int32_t> Int32::from_value(nlohmann::json& value) {
    return integer_from_value<std::int32_t>(value, "i32");
}

TextResult<std::int32_t> Int32::from_text(TextReader& reader) {
    return integer_from_text<std::int32_t>(reader, "i32");
}

ReadResult<double> Float::from_value(nlohmann::json& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(found_text(value), "f64"));
    return value.get<double>();
}

TextResult<double> Float::from_text(TextReader& reader) {
    auto number = text_number(reader, "f64");
    if (!number) return std::unexpected(std::move(number.error()));
    return std::visit([](auto n) { return static_cast<double>(n); }, *number);
}

ReadResult<bool> Bool::from_value(nlohmann::json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(found_text(value), "a boolean"));
    return value.get<bool>();
}

TextResult<bool> Bool::from_text(TextReader& reader) {
    const auto next = reader.parse_whitespace();
    if (!next) return std::unexpected(reader.peek_error(std::string(eof_value)));
    if (*next != 't' && *next != 'f') return std::unexpected(reader.peek_invalid_type("a boolean"));
    reader.eat();
    if (auto rest = reader.parse_ident(*next == 't' ? "rue" : "alse"); !rest) {
        return std::unexpected(std::move(rest.error()));
    }
    return *next == 't';
}

ReadResult<RawJson> Raw::from_value(nlohmann::json& value) {
    return RawJson(compact_json_text(value));
}

TextResult<RawJson> Raw::from_text(TextReader& reader) {
    auto value = reader.parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    return RawJson(compact_json_text(*value));
}

TextResult<bool> take_text_null(TextReader& reader) {
    if (reader.parse_whitespace() != 'n') return false;
    reader.eat();
    if (auto rest = reader.parse_ident("ull"); !rest)
        return std::unexpected(std::move(rest.error()));
    return true;
}

ReadResult<std::optional<std::string>> LenientText::from_value(nlohmann::json& value) {
    return deserialize_opt_string_lenient(std::move(value));
}

TextResult<std::optional<std::string>> LenientText::from_text(TextReader& reader) {
    auto value = reader.parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    return deserialize_opt_string_lenient(std::move(*value));
}

ReadResult<std::optional<double>> LenientFloat::from_value(nlohmann::json& value) {
    return deserialize_opt_f64_lenient(value);
}

TextResult<std::optional<double>> LenientFloat::from_text(TextReader& reader) {
    auto value = reader.parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    auto number = deserialize_opt_f64_lenient(*value);
    if (!number) return std::unexpected(reader.fix(TextError{std::move(number.error())}));
    return *number;
}

ReadResult<std::optional<double>> LenientAmount::from_value(nlohmann::json& value) {
    return deserialize_opt_amount_lenient(value);
}

TextResult<std::optional<double>> LenientAmount::from_text(TextReader& reader) {
    auto value = reader.parse_value();
    if (!value) return std::unexpected(std::move(value.error()));
    return deserialize_opt_amount_lenient(*value);
}

}  // namespace ostrelin::json
