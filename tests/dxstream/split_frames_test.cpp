// A message split across WebSocket messages is put back together by its
// announced length, counted in UTF-16 code units as the server counts.
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxstream/event_text.hpp"
#include "dxtrade/stream/frames.hpp"
#include "dxtrade/stream/value_closing.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using testing::event_text;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kinds_of;

// Largest size_t, so no announced length or message is over the reader's limit.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// UTF-16 code units, as the server counts its messages.
std::size_t utf16_length(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A lead byte of 0xF0 or
    // above starts a four-byte character, which UTF-16 stores as a surrogate pair, so it counts 2.
    // For example, "é" gives 1 unit for its 2 bytes, and the emoji in kOrders gives 2 units for
    // its 4 bytes.
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Builds the wire form: the length, then a bar, then the message. {"a":1} has 7 units, so it
// becomes 7|{"a":1}.
std::string framed(const std::string& message) {
    return std::to_string(utf16_length(message)) + "|" + message;
}

struct Reading {
    std::vector<std::string> events;  // event_text of each
    std::vector<std::string> lines;
    // Overwritten on each text, so it holds only the flag of the last read.
    bool over_limit = false;
};

// Runs one reader over all texts in order. Then it calls end, so that a message still held when
// the stream stops is read or logged. The log lines are collected last.
Reading read_all(const std::vector<std::string>& texts, std::size_t limit = kNoLimit) {
    RecordingSink log;
    WsFrameReader reader(limit);
    Reading out;
    for (const std::string& text : texts) {
        const WsFrame frame = reader.read(text, system_utc_clock(), log);
        for (const DxWsEvent& event : frame.events) out.events.push_back(event_text(event));
        out.over_limit = frame.over_limit;
    }
    for (const DxWsEvent& event : reader.end(system_utc_clock(), log).events)
        out.events.push_back(event_text(event));
    out.lines = log.lines();
    return out;
}

// Characters of one, two, three and four bytes (the last two UTF-16 units),
// a "|" and an escaped quote inside strings, and a field the fast path
// leaves to the exact reader.
const std::string kOrders =
    R"({"type":"ORDERS","accountId":"A1","body":[{"orderId":"O1","text":"a|b é € 😀 \" ok",)"
    R"("status":"FILLED","quantity":10},{"orderId":"O2","instrument":"\u0041APL"}]})";

TEST(WsFrameReader, AMessageSplitAnywhereReadsAsWhole) {
    // Two messages joined by the bar that separates them; the first holds multibyte characters.
    const std::string text = framed(kOrders) + "|" + framed(R"({"type":"ORDERS","body":[]})");
    const Reading whole = read_all({text});
    ASSERT_EQ(whole.events.size(), 2u);
    ASSERT_THAT(whole.lines, IsEmpty());
    // Every cut point must give the events of the whole text and no log lines, including 0 and
    // text.size(), which leave one piece empty.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        const Reading split = read_all({text.substr(0, at), text.substr(at)});
        ASSERT_EQ(split.events, whole.events) << "split at " << at;
        ASSERT_THAT(split.lines, IsEmpty()) << "split at " << at;
    }
    // And in many pieces, some of them holding only a "|" or nothing.
    std::vector<std::string> pieces;
    // Seven-byte pieces cut through multibyte characters, length digits and bars alike.
    for (std::size_t at = 0; at < text.size(); at += 7) pieces.push_back(text.substr(at, 7));
    // The inserted empty piece becomes the fourth piece and must change nothing.
    pieces.insert(pieces.begin() + 3, "");
    EXPECT_EQ(read_all(pieces).events, whole.events);
}

TEST(WsFrameReader, JoinsUntilTheMessageReadsOrItsLengthIsReached) {
    const std::string quote = R"({"type":"QUOTE","body":[{"symbol":"A","bid":1.5}]})";
    const std::string after = framed(R"({"type":"ACCOUNT_SWITCHED","body":{"accountId":"B"}})");
    struct Case {
        std::string name;
        std::vector<std::string> texts;
        std::vector<std::string> kinds;
        std::vector<std::string> lines;  // each in part
    };
    // quote is ASCII, so its byte size equals its UTF-16 length and this prefix is exact.
    const std::string prefix = std::to_string(quote.size()) + "|";
    // In the fourth case the announced length is 30. The first 20 characters plus 15 more reach it
    // before the JSON closes, so QUOTE is logged as not read and the text after it still reads. In
    // "a length no larger than the part", the length 5 is already reached inside the first text.
    const Case cases[] = {
        {"the next message follows in the same text",
         {prefix + quote.substr(0, 20), quote.substr(20) + "|" + after},
         {"Quotes", "AccountSwitched"},
         {}},
        {"the next message follows without a bar",
         {prefix + quote.substr(0, 20), quote.substr(20) + after},
         {"Quotes", "AccountSwitched"},
         {}},
        // A server that counts bytes announces more than the message holds.
        {"a length larger than the message",
         {std::to_string(quote.size() + 40) + "|" + quote.substr(0, 20), quote.substr(20), after},
         {"Quotes", "AccountSwitched"},
         {}},
        {"the announced length reached without a message",
         {std::to_string(30) + "|" + quote.substr(0, 20), quote.substr(20, 15) + after},
         {"AccountSwitched"},
         {"[ws] QUOTE: not read: "}},
        // Heartbeat padding after the handshake's interval is not a message.
        {"padding after a number",
         {"36|0123abcd-0123-4567-89ab-0123456789AB|25000|X|", after},
         {"AccountSwitched"},
         {}},
        {"a cut message without a length, then a whole one",
         {quote.substr(0, 20), after},
         {"AccountSwitched"},
         {"[ws] QUOTE: not read: EOF while parsing"}},
        {"a whole message that does not read, with a length larger than it",
         {std::string(R"(500|{"type":"QUOTE","body":[1e400]}|)") + after},
         {"AccountSwitched"},
         {"[ws] QUOTE: not read: number out of range"}},
        {"a length no larger than the part",
         {"5|" + quote.substr(0, 20), after},
         {"AccountSwitched"},
         {"[ws] QUOTE: not read: "}},
        {"the stream ends inside the message",
         {after + "|" + prefix + quote.substr(0, 30)},
         {"AccountSwitched"},
         {"[ws] QUOTE: not read: EOF while parsing"}},
    };
    for (const Case& c : cases) {
        RecordingSink log;
        WsFrameReader reader(kNoLimit);
        std::vector<DxWsEvent> events;
        for (const std::string& text : c.texts)
            for (DxWsEvent& event : reader.read(text, system_utc_clock(), log).events)
                events.push_back(std::move(event));
        // In every case nothing is left for end: by then each message has been read, logged or
        // passed over as padding.
        EXPECT_THAT(reader.end(system_utc_clock(), log).events, IsEmpty()) << c.name;
        EXPECT_EQ(kinds_of(events), c.kinds) << c.name;
        const std::vector<std::string> lines = log.lines();
        // The line count must match exactly; each line only needs to contain its expected part.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_THAT(lines[i], HasSubstr(c.lines[i])) << c.name;
    }
}

TEST(ValueClosing, ClosesWhereTheFirstValueEndsWhateverTheStringsHold) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{R"({"a":"}"})"}, true},
        {{R"({"a":"\"}")"}, false},
        {{R"({"a":"\\"})"}, true},
        {{R"({"a":[1,{"b":"]"}])"}, false},
        {{R"({"a":[1,{"b":"]"}]})"}, true},
        // An escape cut from what it escapes.
        {{R"({"a":"x\)", R"("}")"}, false},
        {{R"({"a":"x\)", R"("")", "}"}, true},
        {{"[", "[]", "]"}, true},
        {{"}", "]", "x"}, false},
        {{"{}", "{"}, true},
    };
    for (const auto& [pieces, closed] : cases) {
        // A fresh one for each case, since it keeps state across feed calls.
        ValueClosing closing;
        for (const std::string& piece : pieces) closing.feed(piece);
        EXPECT_EQ(closing.closed(), closed) << pieces.front();
    }
}

TEST(WsFrameReader, AMessageOverTheLimitEndsTheReading) {
    const std::string orders = framed(kOrders);
    const std::string next = framed(R"({"type":"ORDERS","body":[]})");
    // Up to the limit a split message reads.
    const std::size_t size = kOrders.size();
    // A limit equal to the byte size of kOrders still lets the split message read.
    EXPECT_EQ(read_all({orders.substr(0, 40), orders.substr(40)}, size).events.size(), 1u);

    // One byte below that, the reading is flagged and ends, so even the message after it gives no
    // event.
    const Reading held = read_all({orders.substr(0, 40), orders.substr(40), next}, size - 1);
    EXPECT_TRUE(held.over_limit);
    EXPECT_THAT(held.events, IsEmpty());

    // A length above the limit is flagged from the prefix alone, before any body arrives.
    const Reading announced = read_all({"99999999999999999999999999|{\"type\":", next}, 1000);
    EXPECT_TRUE(announced.over_limit);
    EXPECT_THAT(announced.events, IsEmpty());

    // Messages read before it in the same text still count.
    const Reading before = read_all({next + "|2000|{\"type\":"}, 1000);
    EXPECT_TRUE(before.over_limit);
    EXPECT_THAT(before.events, ElementsAre(HasSubstr("Orders")));
}

}  // namespace
}  // namespace ostrelin::dxtrade
