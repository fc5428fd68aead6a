#pragma once
// UTF-8 as the program reads and writes it: well-formed sequences only (no
// overlongs, no surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelin {

// How bytes start: a whole character, the start of one that more bytes may
// complete, or a malformed sequence.
struct Utf8Step {
    enum class Kind { Char, Incomplete, Invalid } kind;
    char32_t ch = 0;
    // Char: the character's bytes. Incomplete: all the bytes given. Invalid:
    // the longest start of a sequence they form (at least 1), so replacing it
    // by one U+FFFD replaces each maximal invalid subsequence.
    std::size_t length = 1;
};

// Decodes the start of `bytes` for input that arrives in parts: Incomplete
// only while the bytes so far can still become a character.
Utf8Step decode_utf8_step(std::string_view bytes);

// Decodes the code point at `pos` (before the end) and advances `pos` past
// it. On an invalid sequence returns nullopt and advances `pos` by one byte.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// The first character of non-empty text, each malformed or cut-off byte read
// as U+FFFD of length 1.
Utf8Step next_char_lossy(std::string_view text);

// Bytes as UTF-8 text, each maximal invalid subsequence replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends the character as UTF-8 (surrogates and values above U+10FFFF are dropped).
void append_utf8(std::string& text, char32_t ch);

// Removes the last character (all of its UTF-8 bytes).
void pop_utf8(std::string& text);

// A byte that continues a character rather than starting one.
constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The first `count` characters of text, each taken as a byte and the
// continuation bytes after it, so that malformed text is cut between bytes.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// The number of characters, counted by the bytes that start them (those that
// are not continuation bytes).
std::size_t utf8_char_count(std::string_view text);

// The length of valid UTF-8 text in UTF-16 code units; nullopt for invalid text.
std::optional<std::size_t> utf16_length(std::string_view text);

}  // namespace ostrelin
