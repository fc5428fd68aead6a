// ORDERS and POSITIONS read element by element: what cannot be read is said
// and skipped, the rest is applied; every other message reads whole or not.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kinds_of;

// Holds the event kinds of one parse together with each line that parse wrote to its log.
struct Read {
    std::vector<std::string> kinds;
    std::vector<std::string> lines;
};

// Each call has its own RecordingSink, so lines from earlier parses never reach the result.
Read read(const std::string& text) {
    RecordingSink log;
    const WsFrame frame = parse_ws_frame(text, system_utc_clock(), log);
    return {kinds_of(frame.events), log.lines()};
}

// Parses the text again on its own and lists the orderId of each order in every Orders event. An
// order with no id is written as "-". A skipped element is simply absent from the list.
std::vector<std::string> order_ids(const std::string& text) {
    RecordingSink log;
    WsFrame frame = parse_ws_frame(text, system_utc_clock(), log);
    std::vector<std::string> ids;
    for (const DxWsEvent& event : frame.events)
        if (const auto* orders = std::get_if<dx_event::Orders>(&event))
            for (const Order& order : orders->orders) ids.push_back(order.orderId.value_or("-"));
    return ids;
}

// An order that reads cleanly in every case, showing that the list goes on past a bad element.
const std::string kFilled = R"({"orderId":"F1","status":"FILLED"})";

TEST(ListElements, AnOrderThatCannotBeReadLeavesTheOthers) {
    struct Case {
        std::string text;
        std::vector<std::string> ids;
        std::vector<std::string> lines;  // each in part
    };
    // 200 nested arrays, deeper than the reader allows, so only the element that holds them fails.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Element indexes count from 0 over the whole body, failed elements included. The array form
    // and a body placed before "type" are handled one element at a time as well. Expected lines
    // that end at "column" match only a prefix, so the column number is not checked.
    const Case cases[] = {
        {R"({"type":"ORDERS","accountId":"A1","body":[{"orderId":"W1","status":5},)" + kFilled +
             "]}",
         {"F1"},
         {"[ws] ORDERS: element 0 not read: invalid type: integer `5`, expected a string\n"}},
        // A number no double holds, under a key no record reads.
        {R"({"type":"ORDERS","body":[)" + kFilled + R"(,{"orderId":"W2","x":1e400}]})",
         {"F1"},
         {"[ws] ORDERS: element 1 not read: number out of range at line 1 column 85\n"}},
        {R"({"type":"ORDERS","body":[)" + kFilled + R"(,{"orderId":"W3","legs":)" + deep + "}]}",
         {"F1"},
         {"[ws] ORDERS: element 1 not read: recursion limit exceeded at line 1 column "}},
        {R"(["ORDERS","A1",[1e400,)" + kFilled + ",null]]",
         {"F1"},
         {"[ws] ORDERS: element 0 not read: number out of range at line 1 column 21\n",
          "[ws] ORDERS: element 2 not read: invalid type: null, expected struct Order\n"}},
        {R"({"body":[{"orderId":"W4","quantity":1e999},)" + kFilled + R"(],"type":"ORDERS"})",
         {"F1"},
         {"[ws] ORDERS: element 0 not read: number out of range"}},
        {R"({"type":"ORDERS","body":[{"orderId":"W5"},)" + kFilled + "]}", {"W5", "F1"}, {}},
    };
    // The text is parsed twice, once for kinds and lines and once for ids. The message must stay
    // one Orders event even when some of its elements fail.
    for (const Case& c : cases) {
        const Read got = read(c.text);
        EXPECT_THAT(got.kinds, ElementsAre("Orders")) << c.text;
        EXPECT_EQ(order_ids(c.text), c.ids) << c.text;
        // Checking the count first keeps got.lines[i] in range. HasSubstr lets an expectation give
        // only the start of a line.
        ASSERT_EQ(got.lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_THAT(got.lines[i], HasSubstr(c.lines[i])) << c.text;
    }
}

// In these cases an out-of-range number anywhere, or malformed text, drops the event entirely. A
// type mismatch, such as an ORDERS body that is a map or a QUOTE bid sent as a string, leaves an
// Unhandled event. Each of these writes one line.
TEST(ListElements, AMessageThatCannotBeReadWholeIsSaid) {
    struct Case {
        std::string text;
        std::vector<std::string> kinds;
        std::vector<std::string> lines;  // each in part
    };
    const Case cases[] = {
        {R"({"type":"ORDERS","body":{"orderId":"W1"}})",
         {"Unhandled:ORDERS"},
         {"[ws] ORDERS: not read: invalid type: map, expected a sequence\n"}},
        // Malformed text has no element to skip to.
        {R"({"type":"ORDERS","body":[{"orderId":"W1",},)" + kFilled + "]}",
         {},
         {"[ws] ORDERS: not read: "}},
        {R"({"type":"ORDERS","accountId":1e400,"body":[]})",
         {},
         {"[ws] ORDERS: not read: number out of range at line 1 column "}},
        // Every other type reads whole or not at all.
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":1e400},{"symbol":"B"}]})",
         {},
         {"[ws] QUOTE: not read: number out of range at line 1 column "}},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":"1"}]})",
         {"Unhandled:QUOTE"},
         {"[ws] QUOTE: not read: invalid type: string \"1\", expected "}},
        {R"({"body":[]})", {}, {"[ws] message not read: missing field `type`"}},
        // The type and the error are outside text.
        {"{\"type\":\"\\u001b[2J\",\"body\":[{\"a\":\"\\u009b\"},1e400]}",
         {},
         {"[ws] \\u001b[2J: not read: number out of range"}},
        // Nothing to act on is not a fault; heartbeat padding is no message.
        {R"({"type":"MESSAGE","body":{"messageCategory":"OTHER"}})", {"Unhandled:MESSAGE"}, {}},
        {R"({"type":"ACCOUNT_METRICS","body":{"allMetrics":null}})",
         {"Unhandled:ACCOUNT_METRICS"},
         {}},
        {R"({"type":"SOMETHING_NEW","body":[1e400]})",
         {},
         {"[ws] SOMETHING_NEW: not read: number out of range"}},
        {"36|0123abcd-0123-4567-89ab-0123456789AB|25000|X|12a|x y", {}, {}},
    };
    // Unlike the ORDERS-only test, the kinds here are compared exactly, so an unexpected extra
    // event fails the case.
    for (const Case& c : cases) {
        const Read got = read(c.text);
        EXPECT_EQ(got.kinds, c.kinds) << c.text;
        ASSERT_EQ(got.lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_THAT(got.lines[i], HasSubstr(c.lines[i])) << c.text;
    }
}

// P1 fails because its quantity is a string, and P3 fails because its cost is out of range. Only
// P2 is kept, and the shortfall is counted in the notice.
TEST(ListElements, PositionsReadInPartSayHowManyAreMissing) {
    RecordingSink log;
    WsFrame frame = parse_ws_frame(
        R"({"type":"POSITIONS","accountId":"A1","body":[{"uid":"P1","quantity":"10"},)"
        R"({"uid":"P2","quantity":5},{"uid":"P3","cost":1e400}]})",
        system_utc_clock(), log);
    ASSERT_EQ(frame.events.size(), 1u);
    // Expanding the event with missing elements yields the Positions update first and a Notice
    // after it.
    const std::vector<BrokerUpdate> updates = expand_dx_event(std::move(frame.events.front()));
    ASSERT_EQ(updates.size(), 2u);
    const auto& positions = std::get<update::Positions>(updates[0]);
    EXPECT_EQ(positions.account_id, "A1");
    ASSERT_EQ(positions.positions.size(), 1u);
    EXPECT_EQ(positions.positions[0].uid, "P2");
    // The 2 is the number of elements not read: index 0 and index 2 of the three.
    EXPECT_EQ(std::get<update::Notice>(updates[1]).text,
              "Positions incomplete: 2 not read — press r");
    EXPECT_THAT(log.lines(),
                ElementsAre(HasSubstr("[ws] POSITIONS: element 0 not read: invalid type: string"),
                            HasSubstr("[ws] POSITIONS: element 2 not read: number out of range")));

    // A whole list says nothing more.
    const WsFrame whole =
        parse_ws_frame(R"({"type":"POSITIONS","body":[{"uid":"P2"}]})", system_utc_clock(), log);
    ASSERT_EQ(whole.events.size(), 1u);
    EXPECT_EQ(expand_dx_event(whole.events.front()).size(), 1u);
    // A default Positions event also expands to exactly one update, with no notice.
    EXPECT_THAT(expand_dx_event(dx_event::Positions{}), ElementsAre(::testing::_));
    EXPECT_THAT(log.lines(), ::testing::SizeIs(2));
    // An empty body is a whole list: it logs nothing.
    EXPECT_THAT(read(R"({"type":"POSITIONS","body":[]})").lines, IsEmpty());
}

}  // namespace
}  // namespace ostrelin::dxtrade
