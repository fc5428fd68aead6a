#include "json/text_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "json/error_text.hpp"
#include "json/lenient.hpp"
#include "util/utf8.hpp"

namespace ostrelin::json {

namespace {

// Both the reading and the skipping paths use these, so running out of text gives the same words
// either way.
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15 for a hex digit in either case, or -1 for any other byte; parse_hex4 turns -1 into
// an invalid escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// While the error is unplaced, only the bare message is returned; once placed, the line and column
// from placed are appended.
std::string TextError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

// Does not move the cursor; nullopt at the end of the text, which callers treat as EOF.
std::optional<char> TextReader::peek() const {
    if (index_ < text_.size()) return text_[index_];
    return std::nullopt;
}

// Only the four JSON blanks are skipped. Any other byte, a form feed or NUL included, stops the
// loop and is returned unconsumed so the caller can switch on it.
std::optional<char> TextReader::parse_whitespace() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++index_;
    }
    return std::nullopt;
}

namespace {

TextError placed(std::string message, std::string_view text, std::size_t index) {
    const std::string_view before = text.substr(0, index);
    const auto last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    return {std::move(message), lines + 1, index - line_start};
}

}  // namespace

// Placed at the cursor, so the column is that of the last consumed byte; readers consume a wrong
// byte first so that this names it.
TextError TextReader::error(std::string message) const {
    return placed(std::move(message), text_, index_);
}

// Placed one past the cursor, naming the next unconsumed byte. At the end of the text the position
// is capped at the size, so the column stays on the last line.
TextError TextReader::peek_error(std::string message) const {
    return placed(std::move(message), text_, std::min(text_.size(), index_ + 1));
}

TextError TextReader::fix(TextError error) const {
    if (error.line != 0) return error;
    return placed(std::move(error.message), text_, index_);
}

// Starting from kDepthLimit, the first 128 nested calls leave the count at 0 or above and return
// true; the 129th drops it to -1 and returns false. mark and rewind save and restore this count
// along with the index.
bool TextReader::enter() {
    --remaining_depth_;
    return remaining_depth_ >= 0;
}

// Each byte is consumed before the comparison, so a mismatch is placed after the wrong byte.
// Running out of text first gives the value EOF message.
TextResult<void> TextReader::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_value)));
        if (text_[index_++] != expected) return std::unexpected(error("expected ident"));
    }
    return {};
}

// Bytes of 0x80 and above pass, so multi-byte UTF-8 is copied as it stands and checked only once
// the string closes.
void TextReader::skip_plain_bytes() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return;
        ++index_;
    }
}

// With fewer than four bytes left, the cursor jumps to the end and EOF is reported. Otherwise all
// four bytes are consumed even when one is not hex, so the error lands after the group. For "00e9"
// the code grows 0, 0, 14, 233.
TextResult<std::uint32_t> TextReader::parse_hex4() {
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return std::unexpected(error(std::string(eof_string)));
    }
    std::uint32_t code = 0;
    bool valid = true;
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(text_[index_ + static_cast<std::size_t>(k)]);
        valid = valid && digit >= 0;
        code = code * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
    }
    index_ += 4;
    if (!valid) return std::unexpected(error("invalid escape"));
    return code;
}

// The byte is consumed whether or not it matches, so a mismatch is placed after it.
TextResult<void> TextReader::expect_escape_byte(char wanted) {
    if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_string)));
    const bool match = text_[index_] == wanted;
    ++index_;
    if (!match) return std::unexpected(error("unexpected end of hex escape"));
    return {};
}

TextResult<char32_t> TextReader::parse_unicode_escape() {
    const auto code = parse_hex4();
    if (!code) return std::unexpected(code.error());
    if (*code >= 0xdc00 && *code <= 0xdfff) {
        return std::unexpected(error("lone leading surrogate in hex escape"));
    }
    if (*code < 0xd800 || *code > 0xdbff) return *code;
    if (auto r = expect_escape_byte('\\'); !r) return std::unexpected(r.error());
    if (auto r = expect_escape_byte('u'); !r) return std::unexpected(r.error());
    const auto low = parse_hex4();
    if (!low) return std::unexpected(low.error());
    if (*low < 0xdc00 || *low > 0xdfff) {
        return std::unexpected(error("lone leading surrogate in hex escape"));
    }
    return (((*code - 0xd800) << 10) | (*low - 0xdc00)) + 0x10000;
}

// The byte after the backslash is consumed before the switch, so an unknown escape is placed after
// that byte.
TextResult<void> TextReader::parse_escape(std::string& out) {
    if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_string)));
    switch (text_[index_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            const auto code = parse_unicode_escape();
            if (!code) return std::unexpected(code.error());
            append_utf8(out, *code);
            break;
        }
        default: return std::unexpected(error("invalid escape"));
    }
    return {};
}

// Each pass copies one run of plain bytes with a single append, then handles the quote or
// backslash that ended it. UTF-8 is checked only at the closing quote, over raw and escaped bytes
// alike, so a bad sequence is reported after that quote.
TextResult<std::string> TextReader::parse_string() {
    std::string out;
    while (true) {
        const std::size_t start = index_;
        skip_plain_bytes();
        if (index_ == text_.size()) return std::unexpected(error(std::string(eof_string)));
        const char c = text_[index_];
        // Only a control character can stop skip_plain_bytes here; it is consumed so the error
        // names it.
        if (c != '"' && c != '\\') {
            ++index_;
            return std::unexpected(
                error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        out.append(text_.substr(start, index_ - start));
        ++index_;
        if (c == '"') {
            if (!is_valid_utf8(out)) return std::unexpected(error("invalid unicode code point"));
            return out;
        }
        if (auto escaped = parse_escape(out); !escaped) return std::unexpected(escaped.error());
    }
}

// start keeps the '-' the caller consumed, so the float text carries the sign.
TextResult<ScannedNumber> TextReader::parse_number(bool positive) {
    const std::size_t start = positive ? index_ : index_ - 1;
    if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_value)));
    const char lead = text_[index_++];
    std::uint64_t significand = 0;
    bool overflow = false;
    // A leading 0 ends the integer part, and a digit after it is reported over that digit: "01"
    // fails, while "0" and "0.5" pass.
    if (lead == '0') {
        if (const auto next = peek(); next && is_digit(*next)) {
            return std::unexpected(peek_error("invalid number"));
        }
    } else if (is_digit(lead)) {
        significand = static_cast<std::uint64_t>(lead - '0');
        while (index_ < text_.size() && is_digit(text_[index_])) {
            const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
            // Keeps significand*10+digit at or below 2^64-1: 1844674407370955161 followed by 5
            // fits, followed by 6 does not. After an overflow the value stops changing, but the
            // digits are still consumed and the text is read as a float.
            if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
            } else {
                significand = significand * 10 + digit;
            }
            eat();
        }
    } else {
        return std::unexpected(error("invalid number"));
    }
    bool is_float = overflow;
    // A fraction needs at least one digit. A missing digit is reported over the offending byte, or
    // as EOF when the text ends right after the point.
    if (peek() == '.') {
        is_float = true;
        eat();
        if (!skip_digits()) {
            return std::unexpected(peek_error(peek() ? "invalid number" : std::string(eof_value)));
        }
    }
    if (const auto next = peek(); next == 'e' || next == 'E') {
        is_float = true;
        eat();
        if (const auto sign = peek(); sign == '+' || sign == '-') eat();
        // An exponent needs one digit after its optional sign; a non-digit there is consumed and
        // reported after itself.
        if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_value)));
        if (!is_digit(text_[index_++])) return std::unexpected(error("invalid number"));
        skip_digits();
    }
    if (!is_float) {
        if (positive) return ScannedNumber{significand};
        // -0 is the integer 0; below -2^63 the negation wraps and is a float.
        const auto negated = static_cast<std::int64_t>(0 - significand);
        // For "-5", 0 - 5 wraps to 2^64-5, which casts to -5 and is kept. For
        // "-9223372036854775809", the wrap gives 2^63-1, which is positive, so the double is
        // returned.
        if (negated > 0) return ScannedNumber{-static_cast<double>(significand)};
        return ScannedNumber{negated};
    }
    const std::string_view number = text_.substr(start, index_ - start);
    // The float comes from the scanned text, sign included, through parse_float_text. An empty
    // result becomes 0.0, and an infinite result is refused as out of range.
    const double value = parse_float_text(number).value_or(0.0);
    if (std::isinf(value)) return std::unexpected(error("number out of range"));
    return ScannedNumber{value};
}

// Consumes the scalar under the cursor only to name it in the message, and returns that value's
// own error if it is malformed. '[' and '{' are named without being consumed. fix then places the
// error at the cursor: just after a scalar, or before a bracket.
TextError TextReader::peek_invalid_type(std::string_view expecting) {
    const auto next = peek();
    std::string found;
    // Reads the number and describes its ScannedNumber alternative with found_unsigned,
    // found_signed or found_float.
    const auto number_found = [&](bool positive) -> TextResult<std::string> {
        auto number = parse_number(positive);
        if (!number) return std::unexpected(number.error());
        return std::visit(
            [](auto n) {
                using N = decltype(n);
                if constexpr (std::is_same_v<N, std::uint64_t>) return found_unsigned(n);
                else if constexpr (std::is_same_v<N, std::int64_t>) return found_signed(n);
                else return found_float(n);
            },
            *number);
    };
    // At EOF, value_or yields '\0', which falls to default and reports expected value over the end
    // of the text.
    switch (next.value_or('\0')) {
        case 'n':
            eat();
            if (auto r = parse_ident("ull"); !r) return r.error();
            found = "null";
            break;
        case 't':
            eat();
            if (auto r = parse_ident("rue"); !r) return r.error();
            found = "boolean `true`";
            break;
        case 'f':
            eat();
            if (auto r = parse_ident("alse"); !r) return r.error();
            found = "boolean `false`";
            break;
        case '-': {
            eat();
            auto text = number_found(false);
            if (!text) return text.error();
            found = std::move(*text);
            break;
        }
        case '"': {
            eat();
            auto text = parse_string();
            if (!text) return text.error();
            found = found_string(*text);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: {
            if (!next || !is_digit(*next)) return peek_error("expected value");
            auto text = number_found(true);
            if (!text) return text.error();
            found = std::move(*text);
        }
    }
    return fix(TextError{invalid_type(found, expecting)});
}

// Skips blanks and dispatches on the first byte. Arrays and objects call parse_value for each
// element, bounded by the depth check in container.
TextResult<nlohmann::json> TextReader::parse_value() {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error(std::string(eof_value)));
    switch (*next) {
        case 'n':
            eat();
            if (auto r = parse_ident("ull"); !r) return std::unexpected(r.error());
            return nlohmann::json(nullptr);
        case 't':
            eat();
            if (auto r = parse_ident("rue"); !r) return std::unexpected(r.error());
            return nlohmann::json(true);
        case 'f':
            eat();
            if (auto r = parse_ident("alse"); !r) return std::unexpected(r.error());
            return nlohmann::json(false);
        case '"': {
            eat();
            auto text = parse_string();
            if (!text) return std::unexpected(text.error());
            return nlohmann::json(std::move(*text));
        }
        case '[':
            // The visitor stops at ']' without consuming it; container's end_seq takes the
            // bracket.
            return seq<nlohmann::json>("any valid JSON value",
                                       [this]() -> TextResult<nlohmann::json> {
                                           auto array = nlohmann::json::array();
                                           bool first = true;
                                           while (true) {
                                               auto more = next_element(first);
                                               if (!more) return std::unexpected(more.error());
                                               if (!*more) return array;
                                               auto element = parse_value();
                                               if (!element)
                                                   return std::unexpected(element.error());
                                               array.push_back(std::move(*element));
                                           }
                                       });
        case '{':
            return map<nlohmann::json>("any valid JSON value",
                                       [this]() -> TextResult<nlohmann::json> {
                                           auto object = nlohmann::json::object();
                                           bool first = true;
                                           while (true) {
                                               auto key = next_key(first);
                                               if (!key) return std::unexpected(key.error());
                                               if (!*key) return object;
                                               if (auto colon = parse_object_colon(); !colon) {
                                                   return std::unexpected(colon.error());
                                               }
                                               auto member = parse_value();
                                               if (!member) return std::unexpected(member.error());
                                               // Assignment by key overwrites, so {"a":1,"a":2}
                                               // keeps 2.
                                               object[std::move(**key)] = std::move(*member);
                                           }
                                       });
        default: break;
    }
    // Anything else must be a number. A leading '-' is consumed here, so parse_number is told the
    // sign.
    const bool negative = *next == '-';
    if (!negative && !is_digit(*next)) return std::unexpected(peek_error("expected value"));
    if (negative) eat();
    auto number = parse_number(!negative);
    if (!number) return std::unexpected(number.error());
    // Each alternative becomes the matching nlohmann::json number kind: unsigned, signed or float.
    return std::visit([](auto n) { return nlohmann::json(n); }, *number);
}

// Follows parse_string without building output: escapes are checked for form, and surrogate
// pairing and UTF-8 are not checked.
TextResult<void> TextReader::skip_string() {
    while (true) {
        skip_plain_bytes();
        if (index_ == text_.size()) return std::unexpected(error(std::string(eof_string)));
        const char c = text_[index_++];
        if (c == '"') return {};
        if (c != '\\') {
            return std::unexpected(
                error("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (index_ >= text_.size()) return std::unexpected(error(std::string(eof_string)));
        const char escape = text_[index_++];
        if (escape == 'u') {
            // Only the form of \u escapes is checked: the value is not kept.
            if (auto code = parse_hex4(); !code) return std::unexpected(code.error());
        } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
            return std::unexpected(error("invalid escape"));
        }
    }
}

// Returns whether at least one digit was consumed; callers use it to require digits after a point.
bool TextReader::skip_digits() {
    const std::size_t start = index_;
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    return index_ != start;
}

// A non-digit is consumed before failing, so the error is placed after it, as parse_number does
// for an exponent digit.
TextResult<char> TextReader::take_digit() {
    if (index_ >= text_.size() || !is_digit(text_[index_])) {
        if (index_ < text_.size()) ++index_;
        return std::unexpected(error("invalid number"));
    }
    return text_[index_++];
}

// Follows parse_number's grammar and error placement but builds no value, so numbers too large for
// any type pass here.
TextResult<void> TextReader::skip_number(char next) {
    const bool negative = next == '-';
    if (!negative && !is_digit(next)) return std::unexpected(peek_error("expected value"));
    if (negative) eat();
    const auto lead = take_digit();
    if (!lead) return std::unexpected(lead.error());
    if (*lead == '0') {
        if (const auto d = peek(); d && is_digit(*d)) {
            return std::unexpected(peek_error("invalid number"));
        }
    } else {
        skip_digits();
    }
    if (peek() == '.') {
        eat();
        if (!skip_digits()) return std::unexpected(peek_error("invalid number"));
    }
    if (const auto e = peek(); e == 'e' || e == 'E') {
        eat();
        if (const auto sign = peek(); sign == '+' || sign == '-') eat();
        if (const auto digit = take_digit(); !digit) return std::unexpected(digit.error());
        skip_digits();
    }
    return {};
}

// Any byte that opens no literal or string, a stray ']' or ',' included, goes to skip_number,
// which reports expected value.
TextResult<void> TextReader::skip_scalar(char next) {
    switch (next) {
        case 'n': eat(); return parse_ident("ull");
        case 't': eat(); return parse_ident("rue");
        case 'f': eat(); return parse_ident("alse");
        case '"': eat(); return skip_string();
        default: return skip_number(next);
    }
}

// accept_comma is true after a scalar or a closed container, and false right after an opening
// bracket. A matching closer pops its frame and the loop goes on with commas allowed. A comma
// returns false so the caller reads the next element or member. For "[[1]]" after 1, both ']' pop
// and true is returned.
TextResult<bool> TextReader::close_containers(std::string& frames, bool after_value) {
    bool accept_comma = after_value;
    while (true) {
        const auto next = parse_whitespace();
        const char frame = frames.back();
        if (!next) {
            return std::unexpected(peek_error(frame == '[' ? "EOF while parsing a list"
                                                           : "EOF while parsing an object"));
        }
        if (*next == ',' && accept_comma) {
            eat();
            return false;
        }
        // Only the closer that matches the innermost frame counts; in "[}" the '}' falls through
        // as the start of a value and is refused by skip_scalar.
        if ((*next == ']' && frame == '[') || (*next == '}' && frame == '{')) {
            eat();
            frames.pop_back();
            if (frames.empty()) return true;
            accept_comma = true;
            continue;
        }
        if (accept_comma) {
            return std::unexpected(
                peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
        }
        // Reached only right after an opening bracket: this byte starts the first element or key,
        // so it is left for the caller.
        return false;
    }
}

// An object member needs a string key followed by a colon; both are consumed so that the next pass
// reads the member value.
TextResult<void> TextReader::skip_member_key() {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*next != '"') return std::unexpected(peek_error("key must be a string"));
    eat();
    if (auto r = skip_string(); !r) return r;
    return parse_object_colon();
}

// Each pass reads one value start: an opening bracket is pushed, and anything else is skipped as a
// scalar. For {"a":[1]}, pass one pushes '{' and takes "a" and its colon, pass two pushes '[', and
// pass three skips 1 while close_containers consumes "]}".
TextResult<void> TextReader::ignore_value() {
    // Iterative, so a skipped value may nest without limit: `frames` holds the
    // opening bracket of each container not closed yet.
    std::string frames;
    while (true) {
        const auto next = parse_whitespace();
        if (!next) return std::unexpected(peek_error(std::string(eof_value)));
        const bool opened = *next == '[' || *next == '{';
        if (opened) {
            frames += *next;
            eat();
        } else if (auto r = skip_scalar(*next); !r) {
            return r;
        }
        // A scalar with no open container is the whole value.
        if (!opened && frames.empty()) return {};
        const auto closed_all = close_containers(frames, !opened);
        if (!closed_all) return std::unexpected(closed_all.error());
        if (*closed_all) return {};
        // close_containers returned false, so either a comma was consumed or a container just
        // opened; inside an object a key and colon come next.
        if (frames.back() == '{') {
            if (auto r = skip_member_key(); !r) return r;
        }
    }
}

// A ']' ends the array without being consumed, leaving it to end_seq. The first element takes no
// comma, each later one requires one, and a value must follow the comma: "[1,]" reports trailing
// comma over the ']'.
TextResult<bool> TextReader::next_element(bool& first) {
    auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing a list"));
    if (*next == ']') return false;
    if (*next == ',' && !first) {
        eat();
        next = parse_whitespace();
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(peek_error("expected `,` or `]`"));
    }
    if (!next) return std::unexpected(peek_error(std::string(eof_value)));
    if (*next == ']') return std::unexpected(peek_error("trailing comma"));
    return true;
}

// If the visitor returned before the ']', the rest is refused: a comma followed by ']' as trailing
// comma, anything else as trailing characters over the next byte.
TextResult<void> TextReader::end_seq() {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing a list"));
    if (*next == ']') {
        eat();
        return {};
    }
    if (*next == ',') {
        eat();
        if (parse_whitespace() == ']') return std::unexpected(peek_error("trailing comma"));
    }
    return std::unexpected(peek_error("trailing characters"));
}

// Same comma rule as next_element. The key string is parsed and returned, with the colon left for
// parse_object_colon; an empty optional marks a '}' left for end_map.
TextResult<std::optional<std::string>> TextReader::next_key(bool& first) {
    auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*next == '}') return std::optional<std::string>();
    if (*next == ',' && !first) {
        eat();
        next = parse_whitespace();
    } else if (first) {
        first = false;
    } else {
        return std::unexpected(peek_error("expected `,` or `}`"));
    }
    if (!next) return std::unexpected(peek_error(std::string(eof_value)));
    if (*next == '}') return std::unexpected(peek_error("trailing comma"));
    if (*next != '"') return std::unexpected(peek_error("key must be a string"));
    eat();
    auto key = parse_string();
    if (!key) return std::unexpected(key.error());
    return std::optional<std::string>(std::move(*key));
}

TextResult<void> TextReader::parse_object_colon() {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*next != ':') return std::unexpected(peek_error("expected `:`"));
    eat();
    return {};
}

// Unlike end_seq, a comma here is reported as trailing comma without looking past it.
TextResult<void> TextReader::end_map() {
    const auto next = parse_whitespace();
    if (!next) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*next == '}') {
        eat();
        return {};
    }
    if (*next == ',') return std::unexpected(peek_error("trailing comma"));
    return std::unexpected(peek_error("trailing characters"));
}

// Any non-blank byte after the value is reported, placed over that byte.
TextResult<void> TextReader::end() {
    if (parse_whitespace()) return std::unexpected(peek_error("trailing characters"));
    return {};
}

}  // namespace ostrelin::json
