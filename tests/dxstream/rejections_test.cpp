/*
 * Checks that handle_ws_envelope turns a MESSAGE body into an OrderRejections event. Each element
 * in the body array counts only when its messageCategory is "TRADE_LOG" and its parametersTO
 * object has orderStatus exactly "REJECTED" and a non-empty string rejectReason. Any other input
 * gives an Unhandled:MESSAGE event and writes nothing. Each rejection writes one log line. Control
 * characters are escaped in that line, while the event keeps the server's text as sent.
 */
#include <string>

#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"

namespace ostrelin::dxtrade {
namespace {

using nlohmann::json;

struct Outcome {
    DxWsEvent event;
    std::string log_text;
};

// Wraps the body in a MESSAGE envelope for account A1 and returns the event together with all text
// the sink received.
Outcome handle_message(const std::string& body) {
    RecordingSink log;
    DxWsEvent event =
        handle_ws_envelope(WsEnvelope{"MESSAGE", "A1", json::parse(body)}, system_utc_clock(), log);
    return {std::move(event), log.text()};
}

// The category is inserted as raw JSON, so a case can pass null or another string in place of
// "TRADE_LOG".
std::string element(const std::string& parameters, const std::string& category = R"("TRADE_LOG")") {
    return R"({"messageCategory":)" + category + R"(,"parametersTO":)" + parameters + "}";
}

const std::string kRejected =
    R"({"orderStatus":"REJECTED","rejectReason":"No funds","symbol":"AAPL","orderKey":"K1"})";

TEST(MessageRejections, AQualifyingElementGivesARejectionAndOneLine) {
    const Outcome out = handle_message("[" + element(kRejected) + "]");
    const auto& rejections = std::get<dx_event::OrderRejections>(out.event).rejections;
    ASSERT_EQ(rejections.size(), 1u);
    EXPECT_EQ(rejections[0], (RejectedOrder{"K1", "AAPL", "No funds"}));
    EXPECT_EQ(out.log_text, "[ws] ORDER REJECTED: symbol=AAPL reason=No funds\n");
}

TEST(MessageRejections, ControlCharactersOfTheServerAreEscapedInTheLineOnly) {
    const Outcome out = handle_message(
        "[" +
        element(
            R"({"orderStatus":"REJECTED","rejectReason":"\u001b]2;x\u0007\u001b[2J","symbol":"A\u009bB"})") +
        "]");
    EXPECT_EQ(std::get<dx_event::OrderRejections>(out.event).rejections.at(0).reason,
              "\x1b]2;x\x07\x1b[2J");
    EXPECT_EQ(out.log_text,
              "[ws] ORDER REJECTED: symbol=A\\u009bB reason=\\u001b]2;x\\u0007\\u001b[2J\n");
}

// The code comes from orderKey when it is a string, else from orderCode when that is a string,
// else it is empty. A non-string orderKey does not block orderCode.
TEST(MessageRejections, CodeFromOrderKeyElseOrderCode) {
    const std::pair<const char*, const char*> cases[] = {
        {R"("orderKey":7,"orderCode":"C7")", "C7"},
        {R"("orderKey":"K","orderCode":"C")", "K"},
        {R"("orderKey":7,"orderCode":8)", ""},
        {R"("orderCode":"C")", "C"},
    };
    for (const auto& [keys, code] : cases) {
        const Outcome out = handle_message(
            "[" +
            element(std::string(R"({"orderStatus":"REJECTED","rejectReason":"r",)") + keys + "}") +
            "]");
        EXPECT_EQ(std::get<dx_event::OrderRejections>(out.event).rejections.at(0).code, code)
            << keys;
    }
}

TEST(MessageRejections, SkippedElementsWriteNothing) {
    // Each element misses one condition: the reason is absent, empty or not a string; the status
    // is lowercase; the category differs or is null; the parameters are an array; the fields sit
    // at the top level; or the element is a string.
    const std::string cases[] = {
        element(R"({"orderStatus":"REJECTED","symbol":"A"})"),
        element(R"({"orderStatus":"REJECTED","rejectReason":"","symbol":"A"})"),
        element(R"({"orderStatus":"REJECTED","rejectReason":5,"symbol":"A"})"),
        element(R"({"orderStatus":"rejected","rejectReason":"r"})"),
        element(kRejected, R"("ORDER_LOG")"),
        element(kRejected, "null"),
        element(R"(["REJECTED","r"])"),
        R"({"messageCategory":"TRADE_LOG","orderStatus":"REJECTED","rejectReason":"r"})",
        R"("TRADE_LOG")",
    };
    for (const auto& skipped : cases) {
        const Outcome out = handle_message("[" + skipped + "]");
        EXPECT_EQ(testing::kind_of(out.event), "Unhandled:MESSAGE") << skipped;
        EXPECT_EQ(out.log_text, "") << skipped;
    }
    // A body that is a single object rather than an array is also left unhandled.
    const Outcome object = handle_message(element(kRejected));
    EXPECT_EQ(testing::kind_of(object.event), "Unhandled:MESSAGE");
    EXPECT_EQ(object.log_text, "");
}

// The skipped "OTHER" element in the middle neither breaks the order nor adds a line.
TEST(MessageRejections, KeepsElementOrderAcrossSkippedOnes) {
    const std::string second =
        R"({"orderStatus":"REJECTED","rejectReason":"Halted","symbol":"MSFT","orderCode":"C2"})";
    const Outcome out =
        handle_message("[" + element(kRejected) + "," + element(kRejected, R"("OTHER")") + "," +
                       element(second) + "]");
    const auto& rejections = std::get<dx_event::OrderRejections>(out.event).rejections;
    ASSERT_EQ(rejections.size(), 2u);
    EXPECT_EQ(rejections[0].symbol, "AAPL");
    EXPECT_EQ(rejections[1], (RejectedOrder{"C2", "MSFT", "Halted"}));
    EXPECT_EQ(out.log_text,
              "[ws] ORDER REJECTED: symbol=AAPL reason=No funds\n"
              "[ws] ORDER REJECTED: symbol=MSFT reason=Halted\n");
}

}  // namespace
}  // namespace ostrelin::dxtrade
