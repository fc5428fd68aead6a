/*
 * Encodes outgoing TWS field values and decodes incoming ones. FieldWriter appends each value as
 * text and returns itself, so calls chain, and take() hands over the fields. FieldReader walks a
 * frame's fields by position. A bad read records only the first error and yields a zero or absent
 * value, so a decoder can read a whole message and then check ok() once.
 */
#include "tws/detail/fields.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ostrelin::tws {

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();

// std::from_chars rejects a leading '+', so one is stripped first. A result counts only if all the
// text was consumed and no overflow occurred: for int, "+12" gives 12, while "12a", "" and
// "3000000000" give nullopt.
template <class Int>
std::optional<Int> parse_integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The sentinels are compared as text before any parsing, because the 19-digit ones cannot
// round-trip through a double.
bool is_unset_decimal(std::string_view text) {
    return text == "9223372036854775807" || text == "-9223372036854775808" || text == "2147483647";
}

}  // namespace

std::string number_text(double value) {
    // to_chars would write "inf", so infinities are spelled out here.
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Fixed notation with no precision gives the shortest round-trip digits. The longest fixed
    // forms of a double run to a few hundred characters, which this buffer holds.
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return fmt::format("{}", value);
    return std::string(buffer, end);
}

FieldWriter& FieldWriter::text(std::string_view value) {
    fields_.emplace_back(value);
    return *this;
}

FieldWriter& FieldWriter::integer(long long value) { return text(std::to_string(value)); }

FieldWriter& FieldWriter::number(double value) { return text(number_text(value)); }

// An absent value and kUnsetInt both encode as an empty field.
FieldWriter& FieldWriter::integer_max(std::optional<long long> value) {
    return value && *value != kUnsetInt ? integer(*value) : empty();
}

FieldWriter& FieldWriter::number_max(std::optional<double> value) {
    return value && *value != kMaxDouble ? number(*value) : empty();
}

// Only the first error is kept, so error() names the earliest fault in the message.
void FieldReader::mark(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

// pos_ also advances past the end, so every later read fails the same way and position() counts
// attempted reads.
const std::string* FieldReader::take() {
    if (pos_ >= fields_.size()) {
        mark(fmt::format("field {} is missing", pos_));
        ++pos_;
        return nullptr;
    }
    return &fields_[pos_++];
}

std::string FieldReader::text() {
    const std::string* field = take();
    return field ? *field : std::string();
}

long long FieldReader::long_integer() {
    const std::string* field = take();
    if (!field || field->empty()) return 0;
    if (auto value = parse_integer<long long>(*field)) return *value;
    mark(fmt::format("field {} \"{}\" is not an integer", pos_ - 1, *field));
    return 0;
}

int FieldReader::integer() {
    const std::string* field = take();
    if (!field || field->empty()) return 0;
    if (auto value = parse_integer<int>(*field)) return *value;
    mark(fmt::format("field {} \"{}\" is not a 32-bit integer", pos_ - 1, *field));
    return 0;
}

// A malformed field marks the reader and, like an empty field or kUnsetInt, reads as absent.
std::optional<int> FieldReader::integer_max() {
    const std::string* field = take();
    if (!field || field->empty()) return std::nullopt;
    auto value = parse_integer<int>(*field);
    if (!value) mark(fmt::format("field {} \"{}\" is not a 32-bit integer", pos_ - 1, *field));
    if (!value || *value == kUnsetInt) return std::nullopt;
    return value;
}

bool FieldReader::boolean() { return integer() != 0; }

double FieldReader::number() {
    const std::string* field = take();
    if (!field || field->empty()) return 0;
    if (auto value = parse_number(*field)) return *value;
    mark(fmt::format("field {} \"{}\" is not a number", pos_ - 1, *field));
    return 0;
}

// NaN and both infinities read as absent here, as do DBL_MAX and anything above it.
std::optional<double> FieldReader::number_max() {
    const std::string* field = take();
    if (!field || field->empty()) return std::nullopt;
    auto value = parse_number(*field);
    if (!value) mark(fmt::format("field {} \"{}\" is not a number", pos_ - 1, *field));
    if (!value || std::isinf(*value) || std::isnan(*value) || *value >= kMaxDouble)
        return std::nullopt;
    return value;
}

// Only the sentinels and DBL_MAX are dropped. Any other value that parse_number yields is kept as
// sent.
std::optional<double> FieldReader::decimal() {
    const std::string* field = take();
    if (!field || field->empty() || is_unset_decimal(*field)) return std::nullopt;
    auto value = parse_number(*field);
    if (!value) mark(fmt::format("field {} \"{}\" is not a decimal", pos_ - 1, *field));
    if (!value || *value == kMaxDouble) return std::nullopt;
    return value;
}

// Only +Infinity is dropped, not -Infinity.
std::optional<double> FieldReader::figure() {
    const std::string* field = take();
    if (!field || field->empty()) return std::nullopt;
    auto value = parse_number(*field);
    if (!value) mark(fmt::format("field {} \"{}\" is not a number", pos_ - 1, *field));
    if (!value || *value == kMaxDouble || *value == std::numeric_limits<double>::infinity())
        return std::nullopt;
    return value;
}

void FieldReader::skip(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) take();
}

}  // namespace ostrelin::tws
