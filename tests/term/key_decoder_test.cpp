/*
 * Drives KeyDecoder the way a reader would: feed() takes each read, next() is drained until it
 * gives nothing, and expire() ends the wait on an incomplete sequence. The tables pin the key and
 * modifiers each byte sequence decodes to. They also show how a sequence split over reads is
 * joined, and what a pending ESC or a cut-off sequence becomes once the wait ends. Unknown or
 * malformed bytes must be dropped without losing the keys that follow them.
 */
#include "term/key_decoder.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

// Collects every key the decoder gives for the reads, in order. With `expire` set, the end of the
// wait is signalled after the last read, and whatever that releases is collected too.
std::vector<KeyEvent> decode_all(const std::vector<std::string>& reads, bool expire) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    for (const std::string& bytes : reads) {
        // next() is drained after every feed, so a key is taken as soon as its bytes are complete,
        // while a partial sequence stays buffered for the next read.
        decoder.feed(bytes);
        while (auto k = decoder.next()) keys.push_back(*k);
    }
    if (expire) {
        decoder.expire();
        while (auto k = decoder.next()) keys.push_back(*k);
    }
    return keys;
}

// Builders for the expected events; the modifiers default to none.
KeyEvent ch(char32_t c, Modifiers m = kNoModifiers) { return {KeyCode::character(c), m}; }
KeyEvent named(KeyKind k, Modifiers m = kNoModifiers) { return {KeyCode::named(k), m}; }
KeyEvent fkey(int n, Modifiers m = kNoModifiers) { return {KeyCode::function(n), m}; }

struct Case {
    const char* name;
    std::string bytes;
    KeyEvent key;
};

// Each case is fed as one read with no expiry. A sequence that stayed pending would decode to
// nothing and fail its case.
TEST(KeyDecoder, DecodesOneKeyPerSequence) {
    const std::vector<Case> cases = {
        {"letter", "a", ch(U'a')},
        {"upper case carries shift", "Q", ch(U'Q', kShift)},
        {"digit", "7", ch(U'7')},
        {"two-byte utf8", "\xc3\xa9", ch(U'\u00e9')},
        {"upper non-ascii carries shift", "\xc3\x89", ch(U'\u00c9', kShift)},
        {"three-byte utf8", "\xe2\x82\xac", ch(U'\u20ac')},
        {"CR", "\r", named(KeyKind::Enter)},
        {"LF", "\n", named(KeyKind::Enter)},
        {"tab", "\t", named(KeyKind::Tab)},
        {"DEL backspace", "\x7f", named(KeyKind::Backspace)},
        {"BS backspace", "\x08", named(KeyKind::Backspace)},
        {"ctrl+c", "\x03", ch(U'c', kCtrl)},
        {"ctrl+a", "\x01", ch(U'a', kCtrl)},
        {"ctrl+z", "\x1a", ch(U'z', kCtrl)},
        {"back tab", "\x1b[Z", named(KeyKind::BackTab, kShift)},
        {"up", "\x1b[A", named(KeyKind::Up)},
        {"down", "\x1b[B", named(KeyKind::Down)},
        {"right", "\x1b[C", named(KeyKind::Right)},
        {"left", "\x1b[D", named(KeyKind::Left)},
        {"ss3 up", "\x1bOA", named(KeyKind::Up)},
        {"home", "\x1b[H", named(KeyKind::Home)},
        {"end", "\x1b[F", named(KeyKind::End)},
        {"home tilde", "\x1b[1~", named(KeyKind::Home)},
        {"end tilde", "\x1b[4~", named(KeyKind::End)},
        {"insert", "\x1b[2~", named(KeyKind::Insert)},
        {"delete", "\x1b[3~", named(KeyKind::Delete)},
        {"page up", "\x1b[5~", named(KeyKind::PageUp)},
        {"page down", "\x1b[6~", named(KeyKind::PageDown)},
        {"ctrl+up", "\x1b[1;5A", named(KeyKind::Up, kCtrl)},
        {"shift+right", "\x1b[1;2C", named(KeyKind::Right, kShift)},
        {"alt+shift+left", "\x1b[1;4D", named(KeyKind::Left, kAlt | kShift)},
        {"ctrl+delete", "\x1b[3;5~", named(KeyKind::Delete, kCtrl)},
        {"F1 ss3", "\x1bOP", fkey(1)},
        {"F4 ss3", "\x1bOS", fkey(4)},
        {"F1 csi with ctrl", "\x1b[1;5P", fkey(1, kCtrl)},
        {"F5", "\x1b[15~", fkey(5)},
        {"F6", "\x1b[17~", fkey(6)},
        {"F10", "\x1b[21~", fkey(10)},
        {"F11", "\x1b[23~", fkey(11)},
        {"F12 with shift", "\x1b[24;2~", fkey(12, kShift)},
        {"alt+letter",
         "\x1b"
         "x",
         ch(U'x', kAlt)},
        {"alt+upper",
         "\x1b"
         "X",
         ch(U'X', kAlt | kShift)},
        {"alt+digit",
         "\x1b"
         "1",
         ch(U'1', kAlt)},
        {"alt+backspace", "\x1b\x7f", named(KeyKind::Backspace, kAlt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The braces build a one-element vector, so an extra or missing key fails the case just as
        // a wrong one does.
        EXPECT_EQ(decode_all({c.bytes}, false), std::vector{c.key});
    }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheirRest) {
    EXPECT_EQ(decode_all({"\x1b", "[", "1;5", "A"}, false), std::vector{named(KeyKind::Up, kCtrl)});
    EXPECT_EQ(decode_all({"\xe2\x82", "\xac"}, false), std::vector{ch(U'\u20ac')});
    // The keys around a split F12 come out in order: 'ab' decodes at once, and the rest waits for
    // '4~'.
    EXPECT_EQ(decode_all({"ab\x1b[2", "4~c"}, false),
              (std::vector{ch(U'a'), ch(U'b'), fkey(12), ch(U'c')}));
}

TEST(KeyDecoder, LoneEscIsAKeyOnlyAfterTheWait) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    // An ESC on its own could still start a sequence, so next() holds it back and pending()
    // reports the wait; only expire() turns it into Esc.
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.pending());
    decoder.expire();
    EXPECT_EQ(decoder.next(), named(KeyKind::Esc));
    EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, WhatTheWaitEndsIsDecodedAsItStands) {
    // Alt+[ typed alone, an ESC pressed twice, a cut-off sequence, a cut-off character.
    EXPECT_EQ(decode_all({"\x1b["}, true), std::vector{ch(U'[', kAlt)});
    // Two ESCs waiting together become two separate Esc keys, not one key with Alt.
    EXPECT_EQ(decode_all({"\x1b\x1b"}, true),
              (std::vector{named(KeyKind::Esc), named(KeyKind::Esc)}));
    // An incomplete CSI sequence and half a UTF-8 character are dropped when the wait ends,
    // leaving no key at all.
    EXPECT_EQ(decode_all({"\x1b[1;"}, true), std::vector<KeyEvent>{});
    EXPECT_EQ(decode_all({"\xe2\x82"}, true), std::vector<KeyEvent>{});
}

TEST(KeyDecoder, UnknownAndMalformedInputIsDroppedWithoutLosingLaterKeys) {
    // An unknown tilde number, an unknown final byte, a byte never valid in UTF-8 and a lead byte
    // with no continuation are each dropped, and the letter after them still decodes.
    EXPECT_EQ(decode_all({"\x1b[99~a"}, false), std::vector{ch(U'a')});
    EXPECT_EQ(decode_all({"\x1b[200Xb"}, false), std::vector{ch(U'b')});
    EXPECT_EQ(decode_all({"\xff"
                          "c"},
                         false),
              std::vector{ch(U'c')});
    EXPECT_EQ(decode_all({"\xc3"
                          "d"},
                         false),
              std::vector{ch(U'd')});
    // The cut-off '\x1b[1' yields nothing; the ESC that interrupts it starts the Up sequence,
    // which is the only key decoded.
    EXPECT_EQ(decode_all({"\x1b[1\x1b[A"}, false), std::vector{named(KeyKind::Up)});
}

}  // namespace
}  // namespace ostrelin::term
