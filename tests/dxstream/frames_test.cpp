/*
 * Checks how parse_ws_frame splits a frame on "|" into an optional tracking id and a list of
 * events, and how read_ws_envelope reads an envelope. Each case gives the raw text, the tracking
 * id expected (nullopt when none) and the event kinds in order. The kinds are names such as
 * "AccountSwitched", or "Unhandled:A" for a type with no handler. A part that does not read yields
 * no event and leaves the other parts alone.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/frames.hpp"

namespace ostrelin::dxtrade {
namespace {

using testing::kinds_of;

// One input frame, with the tracking id and the kind names that kinds_of must yield for it.
struct FrameCase {
    std::string text;
    std::optional<std::string> tracking_id;
    std::vector<std::string> kinds;
};

TEST(ParseWsFrame, SplitsPartsIntoTrackingIdAndEvents) {
    const std::string id = "0123abcd-0123-4567-89ab-0123456789AB";
    const std::string digits36(36, '7');
    // As the table shows, the first 36-character id-shaped part becomes the tracking id, while 36
    // digits or "12a" do not. Text after the JSON, a non-string type or a missing type drops the
    // message. A repeated "type", "body" or "accountId" key drops it too, while any other repeated
    // key is accepted.
    const FrameCase cases[] = {
        {"36|0123abcd-0123-4567-89ab-0123456789AB|25000|X|", id, {}},
        {R"(57|{"type":"ACCOUNT_SWITCHED","body":{"accountId":"A1"}})",
         std::nullopt,
         {"AccountSwitched"}},
        {R"({"type":"A"}|{"type":"B"})", std::nullopt, {"Unhandled:A", "Unhandled:B"}},
        // A "|" inside a string splits the message; neither half reads.
        {R"({"type":"A","body":"x|y"})", std::nullopt, {}},
        {R"({"type":7})", std::nullopt, {}},
        {R"({"body":{}})", std::nullopt, {}},
        {R"({"type":"A"} x)", std::nullopt, {}},
        {R"({"type":"A","extra":1})", std::nullopt, {"Unhandled:A"}},
        {R"(  {"type":"A"}  )", std::nullopt, {"Unhandled:A"}},
        {R"(["QUOTE",null,[]])", std::nullopt, {"Quotes"}},
        {R"({"type":"ORDERS","body":[{"version":-0,"legCount":-0}]})", std::nullopt, {"Orders"}},
        {R"(["A"])", std::nullopt, {"Unhandled:A"}},
        {R"([])", std::nullopt, {}},
        {R"(["A",null,null,4])", std::nullopt, {}},
        {R"({"type":"A","type":"B"})", std::nullopt, {}},
        {R"({"type":"A","body":1,"body":2})", std::nullopt, {}},
        {R"({"type":"A","accountId":1,"accountId":2})", std::nullopt, {}},
        {R"({"type":"A","x":1,"x":2})", std::nullopt, {"Unhandled:A"}},
        {"0123abcd-0123-4567-89ab-0123456789AB|ffffffff-ffff-ffff-ffff-ffffffffffff|{\"type\":"
         "\"A\"}",
         id,
         {"Unhandled:A"}},
        {digits36 + R"(|{"type":"A"})", std::nullopt, {"Unhandled:A"}},
        {R"(12a|{"type":"A"})", std::nullopt, {"Unhandled:A"}},
        {"", std::nullopt, {}},
        {"||", std::nullopt, {}},
        {"1|X", std::nullopt, {}},
    };
    // Streaming c.text into each expectation names the case that failed.
    for (const auto& c : cases) {
        const WsFrame frame = parse_ws_frame(c.text);
        EXPECT_EQ(frame.tracking_id, c.tracking_id) << c.text;
        EXPECT_EQ(kinds_of(frame.events), c.kinds) << c.text;
    }
}

TEST(ParseWsFrame, RefusesNestingDeeperThanTheLimit) {
    // Wraps depth empty arrays in the envelope's body, so the envelope itself adds one more level.
    const auto nested = [](int depth) {
        return R"({"type":"A","body":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // The envelope is the first of the 128 levels.
    EXPECT_EQ(parse_ws_frame(nested(127)).events.size(), 1u);
    // At 128 arrays there are 129 levels in total, one past the limit, so the message gives no
    // event.
    EXPECT_TRUE(parse_ws_frame(nested(128)).events.empty());
    // Far deeper input is refused in the same way, with no event.
    EXPECT_TRUE(parse_ws_frame(nested(100'000)).events.empty());
}

// Keys are read in any order, and an unknown key such as "x" is ignored. accountId and body keep
// their JSON values as sent.
TEST(ReadWsEnvelope, ReadsFieldsByKeyAndByPosition) {
    const auto by_key = read_ws_envelope(R"({"body":[1],"accountId":42,"type":"T","x":{"y":[]}})");
    ASSERT_TRUE(by_key);
    EXPECT_EQ(by_key->type, "T");
    EXPECT_EQ(by_key->accountId, nlohmann::json(42));
    EXPECT_EQ(by_key->body, nlohmann::json::parse("[1]"));

    // The array form reads its elements in the order type, accountId, body.
    const auto by_position = read_ws_envelope(R"(["T","A1",{"k":"v"}])");
    ASSERT_TRUE(by_position);
    EXPECT_EQ(by_position->accountId, nlohmann::json("A1"));
    EXPECT_EQ(by_position->body, nlohmann::json::parse(R"({"k":"v"})"));

    // An absent accountId or body comes back as JSON null, not as a failure.
    const auto bare = read_ws_envelope(R"({"type":"T"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->accountId.is_null());
    EXPECT_TRUE(bare->body.is_null());
}

}  // namespace
}  // namespace ostrelin::dxtrade
