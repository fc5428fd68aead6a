/*
 * Tests the wire framing: each request or reply travels as a 4-byte big-endian length followed by
 * NUL-terminated fields. encode_frame builds such frames and refuses non-printable text, and
 * FrameReader buffers fed bytes and hands out one complete frame per next() call. split_fields
 * turns a frame body back into fields.
 */
#include "tws/detail/frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrelin::tws {
namespace {

using ::testing::ElementsAre;

// Builds a string from raw byte values, so NULs and bytes above 0x7F can be written without escape
// sequences.
std::string bytes(std::initializer_list<unsigned char> values) {
    return std::string(values.begin(), values.end());
}

TEST(Frame, GreetingIsApiNulThenTheFramedVersionRange) {
    // The length word {0, 0, 0, 9} counts the nine characters of "v100..187"; "API\0" itself is
    // unframed.
    EXPECT_EQ(greeting(), std::string("API\0", 4) + bytes({0, 0, 0, 9}) + "v100..187");
}

TEST(Frame, EncodesNulTerminatedFieldsBehindABigEndianLength) {
    auto frame = encode_frame({"71", "2", "7", ""});
    ASSERT_TRUE(frame);
    // Length 8 is "71\0" (3) + "2\0" (2) + "7\0" (2) + "\0" (1), and the empty last field still
    // gets its NUL.
    EXPECT_EQ(*frame, bytes({0, 0, 0, 8, '7', '1', 0, '2', 0, '7', 0, 0}));
}

TEST(Frame, RefusesFieldsThatAreNotPrintableAscii) {
    for (std::string field :
         {std::string("a\nb"), std::string("caf\xC3\xA9"), std::string(1, '\0')}) {
        auto frame = encode_frame({"3", field});
        ASSERT_FALSE(frame) << field;
        // The index in the message counts from zero, so the bad second field is named "field 1".
        EXPECT_EQ(frame.error().message(),
                  "field 1 of the request holds characters other than printable ASCII");
    }
}

TEST(FrameReader, ReassemblesFramesFedOneByteAtATime) {
    const std::string stream =
        *encode_frame({"15", "1", "DU1,DU2"}) + *encode_frame({"9", "1", "42"});
    FrameReader reader;
    std::vector<Fields> frames;
    for (char c : stream) {
        // Each single byte is a separate feed, so next() must report "no frame yet" (an empty
        // optional) on most calls and never an error.
        reader.feed(std::string_view(&c, 1));
        auto next = reader.next();
        ASSERT_TRUE(next);
        if (*next) frames.push_back(**next);
    }
    EXPECT_THAT(frames, ElementsAre(Fields{"15", "1", "DU1,DU2"}, Fields{"9", "1", "42"}));
    // Nothing may stay buffered once both frames have come out.
    EXPECT_FALSE(reader.partial());
}

TEST(FrameReader, SplitsSeveralFramesFromOneRead) {
    FrameReader reader;
    // substr(0, 6) keeps the 4-byte length and only 2 body bytes, leaving the third frame
    // incomplete.
    reader.feed(*encode_frame({"62", "1"}) + *encode_frame({"53", "1"}) +
                encode_frame({"64", "1", "5"})->substr(0, 6));
    EXPECT_EQ(**reader.next(), (Fields{"62", "1"}));
    EXPECT_EQ(**reader.next(), (Fields{"53", "1"}));
    EXPECT_FALSE(*reader.next());
    EXPECT_TRUE(reader.partial());
}

TEST(FrameReader, RefusesALengthAboveTheProtocolLimit) {
    FrameReader reader;
    // 0x01000000 is 16777216, one past the largest length allowed.
    reader.feed(bytes({0x01, 0x00, 0x00, 0x00}));
    auto next = reader.next();
    ASSERT_FALSE(next);
    EXPECT_THAT(next.error().message(), ::testing::HasSubstr("exceeds the limit"));

    FrameReader at_limit;
    // 0x00FFFFFF (16777215) is exactly at the limit, so it only waits for more bytes.
    at_limit.feed(bytes({0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(at_limit.next());  // allowed, just incomplete
}

TEST(FrameReader, KeepsEmptyFieldsAndTheLastFieldWithoutNul) {
    // The NUL after "x" ends that field and does not start an empty fourth one, while the empty
    // field between two NULs is kept.
    EXPECT_THAT(split_fields(std::string_view("61\0\0x\0", 6)), ElementsAre("61", "", "x"));
    EXPECT_THAT(split_fields("a"), ElementsAre("a"));
}

}  // namespace
}  // namespace ostrelin::tws
