// Arbitrary bytes through every UTF-8 reader and writer. Strict decoding and
// decoding of input that arrives in parts must agree however the bytes are
// split; valid text must encode back to itself; lossy decoding must give
// valid text that keeps every character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.hpp"

namespace {

using namespace ostrelin;

// Stands for a byte that strict decoding rejects.
constexpr char32_t kRejected = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", property);
    std::abort();
}

struct Decoded {
    std::u32string chars;             // kRejected for each rejected byte
    std::vector<std::size_t> starts;  // where each of `chars` starts
};

Decoded strict(std::string_view text) {
    Decoded out;
    for (std::size_t pos = 0; pos < text.size();) {
        out.starts.push_back(pos);
        out.chars += decode_utf8(text, pos).value_or(kRejected);
    }
    return out;
}

// Takes bytes in parts as the key reader does: held until they make a
// character or cannot; what is still held at the end is dropped.
class PartsDecoder {
public:
    void feed(std::string_view bytes) {
        held_.append(bytes);
        std::string_view rest = held_;
        while (true) {
            const Utf8Step step = decode_utf8_step(rest);
            if (step.kind == Utf8Step::Kind::Incomplete) {
                check(step.length == rest.size(), "an incomplete start holds all its bytes");
                break;
            }
            check(step.length >= 1 && step.length <= rest.size(), "a step takes bytes it has");
            if (step.kind == Utf8Step::Kind::Char) chars_ += step.ch;
            else chars_.append(step.length, kRejected);
            rest.remove_prefix(step.length);
        }
        held_.erase(0, held_.size() - rest.size());
    }

    std::u32string finish() {
        chars_.append(held_.size(), kRejected);
        held_.clear();
        return std::move(chars_);
    }

private:
    std::string held_;
    std::u32string chars_;
};

// Parts of one byte, and parts whose sizes the bytes themselves choose.
void check_parts(std::string_view text, const std::u32string& expected) {
    PartsDecoder single;
    for (std::size_t i = 0; i < text.size(); ++i) single.feed(text.substr(i, 1));
    check(single.finish() == expected, "bytes fed one by one decode as the whole text");

    PartsDecoder chosen;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = 1 + (static_cast<unsigned char>(text[i]) & 7);
        chosen.feed(text.substr(i, size));
        i += size;
    }
    check(chosen.finish() == expected, "bytes fed in parts decode as the whole text");
}

bool is_scalar(char32_t ch) { return ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF); }

void check_valid(std::string text, const Decoded& decoded) {
    std::string encoded;
    std::size_t units = 0;
    for (const char32_t ch : decoded.chars) {
        append_utf8(encoded, ch);
        units += ch >= 0x10000 ? 2 : 1;
    }
    check(encoded == text, "valid text encodes back to itself");
    check(utf16_length(text) == units, "UTF-16 length of valid text");
    check(lossy_utf8(text) == text, "lossy decoding keeps valid text");
    for (std::size_t n = decoded.starts.size(); n-- > 0;) {
        pop_utf8(text);
        check(text.size() == decoded.starts[n], "pop removes the last character");
    }
    check(text.empty(), "pop removes every character");
}

std::u32string without(std::u32string chars, char32_t a, char32_t b) {
    std::erase_if(chars, [&](char32_t ch) { return ch == a || ch == b; });
    return chars;
}

void check_lossy(std::string_view text, const Decoded& decoded) {
    const std::string lossy = lossy_utf8(text);
    check(is_valid_utf8(lossy), "lossy decoding gives valid text");
    check(without(strict(lossy).chars, kReplacement, kRejected) ==
              without(decoded.chars, kReplacement, kRejected),
          "lossy decoding keeps every character");

    std::u32string per_byte;
    for (std::string_view rest = text; !rest.empty();) {
        const Utf8Step step = next_char_lossy(rest);
        check(step.kind == Utf8Step::Kind::Char && step.length >= 1, "a lossy step is a character");
        per_byte += step.ch;
        rest.remove_prefix(step.length);
    }
    std::u32string expected = decoded.chars;
    std::replace(expected.begin(), expected.end(), kRejected, kReplacement);
    check(per_byte == expected, "lossy characters replace each rejected byte");
}

// The bytes read four at a time as code points, scalar or not.
void check_encoding(std::string_view data) {
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
        char32_t ch = 0;
        std::memcpy(&ch, data.data() + i, 4);
        std::string encoded;
        append_utf8(encoded, ch);
        if (!is_scalar(ch)) {
            check(encoded.empty(), "a value that is not a scalar is dropped");
            continue;
        }
        std::size_t pos = 0;
        check(decode_utf8(encoded, pos) == ch && pos == encoded.size(),
              "an encoded scalar decodes to itself");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Decoded decoded = strict(text);
    const bool valid = decoded.chars.find(kRejected) == std::u32string::npos;
    check(is_valid_utf8(text) == valid, "valid exactly when nothing is rejected");
    if (valid) check_valid(std::string(text), decoded);
    else check(!utf16_length(text), "no UTF-16 length for invalid text");
    check_parts(text, decoded.chars);
    check_lossy(text, decoded);
    check_encoding(text);
    return 0;
}
