#pragma once
// Field values of TWS API messages: the writer builds outgoing fields with
// the protocol's encodings, the reader walks the fields of an incoming one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tws/detail/frame.hpp"
#include "tws/numbers.hpp"

namespace ostrelin::tws {

inline constexpr int kUnsetInt = 2147483647;

// Shortest text that reads back as the same double, never in exponent form.
std::string number_text(double value);

class FieldWriter {
public:
    FieldWriter& text(std::string_view value);
    FieldWriter& integer(long long value);
    FieldWriter& boolean(bool value) { return text(value ? "1" : "0"); }
    FieldWriter& number(double value);
    // Empty field when absent (the "max" encodings of unset values).
    FieldWriter& integer_max(std::optional<long long> value);
    FieldWriter& number_max(std::optional<double> value);
    FieldWriter& empty() { return text(""); }

    Fields take() { return std::move(fields_); }

private:
    Fields fields_;
};

// Reads fields in order. A missing field or a malformed number marks the reader
// failed and yields a zero value, so a decoder reads on and checks ok() once.
class FieldReader {
public:
    explicit FieldReader(const Fields& fields, std::size_t start = 0)
        : fields_(fields), pos_(start) {}

    std::string text();
    int integer();                       // empty reads as 0
    long long long_integer();            // empty reads as 0
    std::optional<int> integer_max();    // empty or 2147483647: absent
    bool boolean();                      // any non-zero integer is true
    double number();                     // empty reads as 0
    std::optional<double> number_max();  // empty, DBL_MAX or infinity: absent
    // Quantities; empty or a sentinel (DBL_MAX too): absent. NaN or an infinity is kept,
    // so a quantity TWS could not give never reads as a real one.
    std::optional<double> decimal();
    // Figures such as P&L: empty, DBL_MAX or +Infinity (TWS's "not known
    // yet") absent; anything else, NaN and -DBL_MAX included, as sent.
    std::optional<double> figure();
    void skip(std::size_t count);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= fields_.size(); }

private:
    const std::string* take();
    void mark(std::string message);

    const Fields& fields_;
    std::size_t pos_;
    std::string error_;
};

}  // namespace ostrelin::tws
