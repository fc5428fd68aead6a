/*
 * Covers the UTF-8 helpers: strict decoding one code point at a time, validation and UTF-16
 * length, and a step decoder for input that may stop mid-character. It also covers lossy repair,
 * encoding, removing the last character and taking prefixes by character count. The strict cases
 * share one table, so decode_utf8, is_valid_utf8 and utf16_length are checked to agree on which
 * inputs are well formed.
 */
#include "util/utf8.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin {
namespace {

// Stands for a rejected byte in decoded output; no code point is negative, so the mark cannot
// clash with one.
constexpr long kInvalid = -1;

// Each code point strict decoding yields, kInvalid for each byte it rejects.
std::vector<long> strict_decode(std::string_view text) {
    std::vector<long> out;
    // The loop has no step of its own and relies on every decode_utf8 call, even a failed one,
    // moving pos forward; the cases show a failure advances pos by one byte.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> code = decode_utf8(text, pos);
        out.push_back(code ? static_cast<long>(*code) : kInvalid);
    }
    return out;
}

TEST(StrictUtf8, AcceptsWellFormedSequencesOnly) {
    const struct {
        std::string in;
        std::vector<long> decoded;
        // Empty when the text is invalid; otherwise the length in UTF-16 units, with code points
        // from U+10000 up taking two, so "é" plus an emoji gives 1 + 2 = 3.
        std::optional<std::size_t> utf16_units;
    } cases[] = {
        {"", {}, 0},
        {"a\x7F", {'a', 0x7F}, 2},
        {"\xC2\x80", {0x80}, 1},
        {"\xDF\xBF", {0x7FF}, 1},
        {"\xE0\xA0\x80", {0x800}, 1},
        {"\xED\x9F\xBF", {0xD7FF}, 1},
        {"\xEE\x80\x80", {0xE000}, 1},
        {"\xEF\xBF\xBF", {0xFFFF}, 1},
        {"\xF0\x90\x80\x80", {0x10000}, 2},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, 2},
        {"\xC3\xA9\xF0\x9F\x98\x80", {0xE9, 0x1F600}, 3},
        // Overlong forms.
        {"\xC0\xAF", {kInvalid, kInvalid}, std::nullopt},
        {"\xC1\xBF", {kInvalid, kInvalid}, std::nullopt},
        {"\xE0\x80\xAF", {kInvalid, kInvalid, kInvalid}, std::nullopt},
        {"\xF0\x80\x80\xAF", {kInvalid, kInvalid, kInvalid, kInvalid}, std::nullopt},
        // Surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", {kInvalid, kInvalid, kInvalid}, std::nullopt},
        {"\xED\xBF\xBF", {kInvalid, kInvalid, kInvalid}, std::nullopt},
        {"\xF4\x90\x80\x80", {kInvalid, kInvalid, kInvalid, kInvalid}, std::nullopt},
        {"\xF5\x80\x80\x80", {kInvalid, kInvalid, kInvalid, kInvalid}, std::nullopt},
        // Stray and cut-off bytes: only the bad bytes are lost.
        {"\x80"
         "a",
         {kInvalid, 'a'},
         std::nullopt},
        {"\xFF", {kInvalid}, std::nullopt},
        {"\xE2\x82", {kInvalid, kInvalid}, std::nullopt},
        {"\xE2\x82"
         "A",
         {kInvalid, kInvalid, 'A'},
         std::nullopt},
        {"\xC3\xC3\xA9", {kInvalid, 0xE9}, std::nullopt},
    };
    // In "\xC3\xC3\xA9" the first lead byte fails because the next byte is not a continuation;
    // only that byte is lost, and the é after it still decodes.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(strict_decode(c.in), c.decoded);
        EXPECT_EQ(is_valid_utf8(c.in), c.utf16_units.has_value());
        EXPECT_EQ(utf16_length(c.in), c.utf16_units);
    }
}

// decode_utf8_step reads one character from the front of the input. It reports Char with the code
// point and byte length, or Incomplete when more bytes could still complete it. It reports Invalid
// when no later byte could, with length telling how many bytes to drop; ch is 0 unless the kind is
// Char.
TEST(Utf8Step, SaysWhetherMoreBytesCanCompleteACharacter) {
    using Kind = Utf8Step::Kind;
    const struct {
        std::string in;
        Kind kind;
        char32_t ch;
        std::size_t length;
    } cases[] = {
        {"", Kind::Incomplete, 0, 0},
        {"ab", Kind::Char, U'a', 1},
        {"\xE2\x82\xAC"
         "x",
         Kind::Char, U'\u20AC', 3},
        {"\xE2", Kind::Incomplete, 0, 1},
        {"\xE2\x82", Kind::Incomplete, 0, 2},
        {"\xF0\x9F\x98", Kind::Incomplete, 0, 3},
        // Starts that no later byte can make well-formed end at once.
        {"\xE0\x80", Kind::Invalid, 0, 1},
        {"\xED\xA0", Kind::Invalid, 0, 1},
        {"\xF0\x8F", Kind::Invalid, 0, 1},
        {"\xF4\x90", Kind::Invalid, 0, 1},
        {"\xC0", Kind::Invalid, 0, 1},
        {"\x80", Kind::Invalid, 0, 1},
        // A cut-off character followed by something else: its bytes so far.
        {"\xC3"
         "d",
         Kind::Invalid, 0, 1},
        {"\xE2\x82"
         "A",
         Kind::Invalid, 0, 2},
        {"\xF0\x9F\x98"
         "A",
         Kind::Invalid, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        const Utf8Step step = decode_utf8_step(c.in);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.ch, c.ch);
        EXPECT_EQ(step.length, c.length);
    }
}

// The four characters include the highest code point before the surrogates and the last in the
// range, so these cuts show that the limits on the second byte don't reject the start of a valid
// character.
TEST(Utf8Step, ACharacterCutAnywhereWaitsForItsRest) {
    for (const std::string text :
         {"\xC3\xA9", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"}) {
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            const Utf8Step step = decode_utf8_step(std::string_view(text).substr(0, cut));
            EXPECT_EQ(step.kind, Utf8Step::Kind::Incomplete) << text << " cut at " << cut;
        }
        EXPECT_EQ(decode_utf8_step(text).kind, Utf8Step::Kind::Char) << text;
    }
}

// A truncated "\xE2\x82" could have become valid, so it is replaced once; C0 never starts a valid
// sequence and ED cannot be followed by A0, so in those inputs each byte gets its own replacement.
TEST(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},  // truncated sequence at the end: one replacement
        {"\xE2\x82"
         "A",
         r + "A"},                            // truncated before ASCII
        {"\xC0\xAF", r + r},                  // overlong lead bytes are never valid
        {"\xED\xA0\x80", r + r + r},          // surrogate: the second byte is out of range
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out);
}

// The text starts as "x", so each case shows that append_utf8 adds after the existing bytes;
// surrogates and values above U+10FFFF add nothing.
TEST(AppendUtf8, EncodesScalarValuesAndDropsTheRest) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, ""},
        {0xDFFF, ""},
        {0x110000, ""},
    };
    for (const auto& [ch, bytes] : cases) {
        std::string text = "x";
        append_utf8(text, ch);
        EXPECT_EQ(text, "x" + bytes) << static_cast<unsigned long>(ch);
    }
}

TEST(PopUtf8, RemovesOneWholeCharacter) {
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The last pop runs on an empty string and must leave it empty.
    for (const std::string left : {"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9", "a", "", ""}) {
        pop_utf8(text);
        EXPECT_EQ(text, left);
    }
}

// Log excerpts and padded form fields count characters, never cutting one.
TEST(Utf8Prefix, TakesWholeCharactersAndCountsThemByTheirFirstBytes) {
    // A count larger than the text returns all of it, and zero returns ""; in "\xC3z\xA9\xA9y" the
    // two A9 bytes ride with z, so a prefix of two stops before y and the full count is three.
    const struct {
        std::string text;
        std::size_t count;
        std::string prefix;
        std::size_t chars;
    } cases[] = {
        {"", 3, "", 0},
        {"abc", 0, "", 3},
        {"abc", 5, "abc", 3},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, "a\xC3\xA9\xE2\x82\xAC", 4},
        // Malformed: a stray lead byte is a character and stray continuation
        // bytes go with the byte before them; leading ones are cut as one
        // character but not counted.
        {"\xC3z\xA9\xA9y", 2, "\xC3z\xA9\xA9", 3},
        {"\x80\x80z", 1, "\x80\x80", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_prefix(c.text, c.count), c.prefix) << c.text;
        EXPECT_EQ(utf8_char_count(c.text), c.chars) << c.text;
    }
}

}  // namespace
}  // namespace ostrelin
