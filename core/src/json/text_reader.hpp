#pragma once
// A JSON text scanner for records read straight from reply text. It reports
// errors with the line and column a reader of the same rules would name:
// malformed text at the offending byte, a value of the wrong kind just after it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ostrelin::json {

// An error text; line 0 means "not placed yet" (the enclosing value places it).
struct TextError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // "{message} at line {line} column {column}", or the bare message.
    std::string text() const;
};

template <class T>
using TextResult = std::expected<T, TextError>;

// A number as scanned: unsigned when not negative and integral, signed when
// negative and integral, else a float.
using ScannedNumber = std::variant<std::uint64_t, std::int64_t, double>;

class TextReader {
public:
    // Nesting levels a value may have.
    static constexpr int kDepthLimit = 128;

    explicit TextReader(std::string_view text) : text_(text) {}

    // Skips blanks, tabs, CR and LF; the next byte, not consumed.
    std::optional<char> parse_whitespace();
    std::optional<char> peek() const;
    void eat() { ++index_; }

    // An error placed after the consumed bytes / over the next byte.
    TextError error(std::string message) const;
    TextError peek_error(std::string message) const;
    // Places an error that has no place yet at the current position.
    TextError fix(TextError error) const;

    // Nesting of read values: false past 128 levels.
    bool enter();
    void leave() { ++remaining_depth_; }

    // Literal rest after its first byte was consumed ("ull" of null).
    TextResult<void> parse_ident(std::string_view rest);
    // A string body after the opening quote was consumed.
    TextResult<std::string> parse_string();
    // A number whose sign (if any) was consumed.
    TextResult<ScannedNumber> parse_number(bool positive);

    // Consumes the value at the position and reports it as not `expecting`.
    TextError peek_invalid_type(std::string_view expecting);

    // Any JSON value; a repeated key keeps its last value.
    TextResult<nlohmann::json> parse_value();
    // Skips one well-formed value without reading it.
    TextResult<void> ignore_value();

    // Array access: true when another element follows; `first` tracks commas.
    TextResult<bool> next_element(bool& first);
    TextResult<void> end_seq();
    // Object access: the next key, or nothing at the closing brace.
    TextResult<std::optional<std::string>> next_key(bool& first);
    TextResult<void> parse_object_colon();
    TextResult<void> end_map();

    // Only white space may follow the value.
    TextResult<void> end();

    // Where the reader stands, so that a value that failed to read can be
    // taken again another way (skipped by form).
    struct Mark {
        std::size_t index = 0;
        int remaining_depth = 0;
    };
    Mark mark() const { return {index_, remaining_depth_}; }
    void rewind(Mark mark) {
        index_ = mark.index;
        remaining_depth_ = mark.remaining_depth;
    }

    // Reads an array ('[' ... ']') by `visit`, with nesting, closing and
    // placement handled; anything else is reported as not `expecting`.
    template <class T, class Visit>
    TextResult<T> seq(std::string_view expecting, Visit&& visit) {
        return container<T>(expecting, '[', visit, visit);
    }
    // Reads an object ('{' ... '}') by `visit`.
    template <class T, class Visit>
    TextResult<T> map(std::string_view expecting, Visit&& visit) {
        return container<T>(expecting, '{', visit, visit);
    }
    // Reads an array by `on_seq` or an object by `on_map` (a record).
    template <class T, class OnSeq, class OnMap>
    TextResult<T> seq_or_map(std::string_view expecting, OnSeq&& on_seq, OnMap&& on_map) {
        return container<T>(expecting, 0, on_seq, on_map);
    }

private:
    // Moves past string bytes that need no care, up to a quote, a backslash,
    // a control character or the end.
    void skip_plain_bytes();
    // The escape after its backslash, appended to `out`.
    TextResult<void> parse_escape(std::string& out);
    // The character of a \u escape after its "\u", a surrogate pair joined.
    TextResult<char32_t> parse_unicode_escape();
    // The four hex digits of a \u escape.
    TextResult<std::uint32_t> parse_hex4();
    // The byte that must come next inside an escape.
    TextResult<void> expect_escape_byte(char wanted);
    // A string body after the opening quote, checked but not kept.
    TextResult<void> skip_string();

    // Skipping a value: a literal, string or number starting with `next`,
    // checked for form only (a number's range is not checked).
    TextResult<void> skip_scalar(char next);
    TextResult<void> skip_number(char next);
    // Moves past digits; whether there were any.
    bool skip_digits();
    // The digit that must come next.
    TextResult<char> take_digit();
    // After a value (or an opening bracket): closes the containers of
    // `frames` that end here and takes the comma before the next element or
    // member; true when the outermost one closed.
    TextResult<bool> close_containers(std::string& frames, bool after_value);
    // A member's key and colon, checked but not kept.
    TextResult<void> skip_member_key();

    template <class T, class OnSeq, class OnMap>
    TextResult<T> container(std::string_view expecting, char only, OnSeq& on_seq, OnMap& on_map);

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = kDepthLimit;
};

template <class T, class OnSeq, class OnMap>
TextResult<T> TextReader::container(std::string_view expecting, char only, OnSeq& on_seq,
                                    OnMap& on_map) {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing a value"));
    const bool is_seq = *next == '[' && only != '{';
    const bool is_map = *next == '{' && only != '[';
    if (!is_seq && !is_map) return std::unexpected(peek_invalid_type(expecting));
    if (!enter()) return std::unexpected(peek_error("recursion limit exceeded"));
    eat();
    TextResult<T> value = is_seq ? on_seq() : on_map();
    leave();
    const TextResult<void> closed = is_seq ? end_seq() : end_map();
    if (value && !closed) value = std::unexpected(closed.error());
    if (!value) return std::unexpected(fix(std::move(value.error())));
    return value;
}

}  // namespace ostrelin::json
