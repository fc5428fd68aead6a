/*
 * Decodes and encodes UTF-8, accepting only well-formed sequences. decode_utf8_step classifies the
 * start of a byte run using the length and second-byte range that lead_of gives for each lead
 * byte. Every decoder here builds on it. decode_utf8 and is_valid_utf8 treat anything but a whole
 * character as a one-byte error. lossy_utf8 and next_char_lossy instead substitute a replacement
 * character. append_utf8 writes a code point back as bytes, while pop_utf8, utf8_prefix and
 * utf8_char_count only tell lead bytes from continuation bytes and never check well-formedness.
 */
#include "util/utf8.hpp"

#include <algorithm>

namespace ostrelin {

namespace {

// Appended by lossy_utf8 once for each invalid run and once for a cut-off tail.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence a lead byte starts and the range its second byte
// must fall in (which rules out overlongs, surrogates and values above
// U+10FFFF early); length 0 for a byte that never starts a sequence.
struct Lead {
    std::size_t length;
    unsigned char second_min;
    unsigned char second_max;
};

constexpr Lead lead_of(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

Utf8Step decode_utf8_step(std::string_view bytes) {
    if (bytes.empty()) return {Utf8Step::Kind::Incomplete, 0, 0};
    const auto first = static_cast<unsigned char>(bytes[0]);
    const Lead lead = lead_of(first);
    if (lead.length == 1) return {Utf8Step::Kind::Char, first, 1};
    if (lead.length == 0) return {Utf8Step::Kind::Invalid, 0, 1};
    // The lead byte keeps only its payload bits. For 0xC3 (length 2) the mask 0x7F >> 2 = 0x1F
    // leaves 0x03, and a following 0xA9 then gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = first & (0x7Fu >> lead.length);
    for (std::size_t i = 1; i < lead.length; ++i) {
        // Running out after only valid bytes is Incomplete covering every byte given, so a caller
        // reading in parts can wait for more.
        if (i == bytes.size()) return {Utf8Step::Kind::Incomplete, 0, i};
        const auto next = static_cast<unsigned char>(bytes[i]);
        const unsigned char low = i == 1 ? lead.second_min : 0x80;
        const unsigned char high = i == 1 ? lead.second_max : 0xBF;
        // The rejected byte is not counted in the length, so it is read again as the start of the
        // next sequence. For example, 0xE2 followed by '(' is Invalid of length 1, and the '('
        // then decodes normally.
        if (next < low || next > high) return {Utf8Step::Kind::Invalid, 0, i};
        code = (code << 6) | (next & 0x3F);
    }
    return {Utf8Step::Kind::Char, code, lead.length};
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const Utf8Step step = decode_utf8_step(text.substr(pos));
    // Incomplete counts as an error here as well, because the text is taken as a whole; a cut-off
    // last character makes is_valid_utf8 false.
    if (step.kind != Utf8Step::Kind::Char) {
        ++pos;
        return std::nullopt;
    }
    pos += step.length;
    return step.ch;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Most text is ASCII: skip it without decoding.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_utf8(text, pos)) return false;
    }
    return true;
}

Utf8Step next_char_lossy(std::string_view text) {
    Utf8Step step = decode_utf8_step(text);
    if (step.kind != Utf8Step::Kind::Char) step = {Utf8Step::Kind::Char, 0xFFFD, 1};
    return step;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Step step = decode_utf8_step(bytes);
        if (step.kind == Utf8Step::Kind::Char) out.append(bytes.substr(0, step.length));
        else out += kReplacement;
        bytes.remove_prefix(step.length);
    }
    return out;
}

void append_utf8(std::string& text, char32_t ch) {
    // Surrogates and values from 0x110000 up append nothing, which keeps the output well-formed.
    // For example, 0xE9 becomes 0xC3 then 0x80 | 0x29 = 0xA9.
    if (ch >= 0xD800 && ch <= 0xDFFF) return;
    if (ch < 0x80) {
        text.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x110000) {
        text.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

void pop_utf8(std::string& text) {
    // Pops trailing continuation bytes and then the byte before them. Text made only of
    // continuation bytes is emptied, and empty text is left as it is.
    while (!text.empty()) {
        const char byte = text.back();
        text.pop_back();
        if (!is_utf8_continuation(byte)) return;
    }
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
        // Each character is one byte plus the continuation bytes that follow it, so asking for 2
        // characters of "hé" yields all 3 bytes.
        ++end;
        while (end < text.size() && is_utf8_continuation(text[end])) ++end;
    }
    return text.substr(0, end);
}

std::size_t utf8_char_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return !is_utf8_continuation(byte); }));
}

std::optional<std::size_t> utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto code_point = decode_utf8(text, pos);
        if (!code_point) return std::nullopt;
        // Code points from 0x10000 up take a surrogate pair: 'a' followed by U+1F600 counts as 3
        // units.
        units += *code_point >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace ostrelin
