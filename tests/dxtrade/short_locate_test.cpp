/*
 * Tests the short-locate calls (issue, accept and decline) against a fake server. It checks the
 * request each call sends, and shows that a 200 reply is still judged by its body's status. It
 * also covers how error statuses and connection failures become errors, and which Set-Cookie
 * headers reach the fixture's shared cookie jar. Each call writes "[sls]" debug lines to the
 * fixture's log, and sls_lines strips their timestamps so tests can compare them exactly.
 * broker_rejection_text, which picks the reason shown for a refusal, and the character-aware cut
 * used for long bodies are tested on their own.
 */
#include "dxtrade/detail/short_locate.hpp"

#include "broker_fixture.hpp"
#include "util/utf8.hpp"

namespace ostrelin::dxtrade {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The debug lines without their timestamps.
std::vector<std::string> sls_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < err.size()) {
        const auto end = err.find('\n', start);
        const std::string line = err.substr(start, end - start);
        // Only lines containing "] [" are kept. substr(tag + 2) drops everything through "] ", so
        // "[time] [sls] x" becomes "[sls] x".
        if (const auto tag = line.find("] ["); tag != std::string::npos)
            lines.push_back(line.substr(tag + 2));
        // On the last line find returned npos, so the substr above took the rest of the text.
        // start then jumps to the end to stop the loop.
        start = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

// A 200 reply whose status is "FAILED" is still a refusal, and with no message in the body the
// reason reads "unknown error". Both Set-Cookie headers join the fixture's JSESSIONID in the jar.
// The Cookie line gives the header's length: "JSESSIONID=j1" is 13 characters.
TEST_F(BrokerTest, IssueRefusedInsideASuccessReply) {
    server.on("POST", "/api/shortlocate/issue",
              fake::Reply::with(200, R"({"status":"FAILED"})",
                                {{"Set-Cookie", "A=1; Path=/"}, {"Set-Cookie", "B=2"}}));
    auto broker = make_broker();
    const auto result = broker->request_short_locate("AAPL", 100);
    const auto lines = sls_lines(new_log_text());

    EXPECT_EQ(result.error(),
              Error::http("REJECTED: Short locate for AAPL rejected by broker (unknown error)"));
    const std::string target = "/api/shortlocate/issue?accountId=A1&symbol=AAPL&quantity=100";
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, target);
    // The issue POST has no body, so Content-Length is sent as "0".
    EXPECT_EQ(request.values("Content-Length"), std::vector<std::string>{"0"});
    EXPECT_THAT(lines, ElementsAre("[sls] POST " + url(target) + " (issue)",
                                   "[sls] Cookie keys: [\"JSESSIONID\"] (len=13)",
                                   "[sls] issue Set-Cookie received: 2 cookies updated",
                                   "[sls] issue response (200): {\"status\":\"FAILED\"}",
                                   "[sls] issue REJECTED by server: unknown error"));
    EXPECT_EQ(cookies->jar, (CookieJar{{"JSESSIONID", "j1"}, {"A", "1"}, {"B", "2"}}));
}

TEST_F(BrokerTest, SuccessRepliesByBody) {
    // accept_error and decline_error hold the expected error message; nullopt means the call must
    // succeed.
    struct Case {
        const char* body;
        std::optional<std::string> accept_error;
        std::optional<std::string> decline_error;
    };
    // Only the upper-case statuses "ERROR" and "FAILED" refuse; "OK", a lower-case "failed" and a
    // non-JSON body all succeed. An empty string message leaves nothing after the colon, while a
    // non-string message falls back to "unknown error".
    const Case cases[] = {
        {R"({"status":"OK","message":"x"})", std::nullopt, std::nullopt},
        {"accepted", std::nullopt, std::nullopt},
        {R"({"status":"failed"})", std::nullopt, std::nullopt},
        {R"({"status":"ERROR","message":""})",
         "Short locate accept rejected: ", "Short locate decline rejected: "},
        {R"({"status":"FAILED","message":"no shares"})", "Short locate accept rejected: no shares",
         "Short locate decline rejected: no shares"},
        {R"({"status":"FAILED","message":5})", "Short locate accept rejected: unknown error",
         "Short locate decline rejected: unknown error"},
    };
    for (const auto& c : cases) {
        fake::Server local;
        local.on("POST", "/api/shortlocate/accept",
                 fake::Reply::with(200, c.body, {{"Set-Cookie", "C=3"}}));
        local.on("POST", "/api/shortlocate/decline", fake::Reply::with(200, c.body));
        auto broker = make_broker(kTrackingId, local.base_url());
        const auto accepted = broker->accept_short_locate("L1");
        const auto declined = broker->decline_short_locate("L2");
        const std::string err = new_log_text();
        EXPECT_EQ(accepted.has_value() ? std::nullopt : std::optional(accepted.error().message()),
                  c.accept_error)
            << c.body;
        EXPECT_EQ(declined.has_value() ? std::nullopt : std::optional(declined.error().message()),
                  c.decline_error)
            << c.body;
        // Unlike issue, accept and decline log neither the Set-Cookie line nor the REJECTED line.
        // The accept reply's C=3 is still stored.
        EXPECT_THAT(err, Not(HasSubstr("Set-Cookie received")));
        EXPECT_THAT(err, Not(HasSubstr("REJECTED by server")));
        // Accept names the id shortLocateOrderId while decline names it locateId.
        EXPECT_EQ(local.requests().at(0).target,
                  "/api/shortlocate/accept?accountId=A1&shortLocateOrderId=L1");
        EXPECT_EQ(local.requests().at(1).target,
                  "/api/shortlocate/decline?accountId=A1&locateId=L2");
    }
    // Every case's broker shares the fixture's jar, so the C cookie from the accept replies is
    // found there after the loop.
    EXPECT_EQ(cookies->jar.at("C"), "3");
}

// The 400 reply's "message" is empty, so its "error" value supplies the reason and the result is a
// REJECTED error. The 500 HTML body gives no reason, so that error reports the URL and status
// instead.
TEST_F(BrokerTest, ErrorStatusReplies) {
    server.on(
        "POST", "/api/shortlocate/accept",
        fake::Reply::with(400, R"({"error":"bad id","message":""})", {{"Set-Cookie", "E=4"}}));
    server.on("POST", "/api/shortlocate/issue", fake::Reply::with(500, "<html>down</html>"));
    // With no account id, accountId is still sent, only empty.
    account->id.reset();
    auto broker = make_broker();
    const auto accepted = broker->accept_short_locate("L1");
    // The negative quantity is passed into the URL unchanged.
    const auto issued = broker->request_short_locate("MSFT", -3);
    const auto lines = sls_lines(new_log_text());

    EXPECT_EQ(accepted.error(),
              Error::http("REJECTED: Short locate accept (L1) rejected by broker (bad id)"));
    const std::string issue_url = url("/api/shortlocate/issue?accountId=&symbol=MSFT&quantity=-3");
    EXPECT_EQ(issued.error(),
              Error::http("Short locate issue failed: " + issue_url + ": status code 500"));
    // The cookie from the failed 400 reply is kept. That is why the issue call's Cookie line lists
    // E, with len 18 for "JSESSIONID=j1; E=4".
    EXPECT_EQ(cookies->jar.at("E"), "4");
    const std::string accept_url = url("/api/shortlocate/accept?accountId=&shortLocateOrderId=L1");
    EXPECT_THAT(lines,
                ElementsAre("[sls] POST " + accept_url + " (accept)",
                            "[sls] Cookie keys: [\"JSESSIONID\"] (len=13)",
                            "[sls] HTTP 400 response body: {\"error\":\"bad id\",\"message\":\"\"}",
                            "[sls] accept FAILED: " + accept_url +
                                ": status code 400 body={\"error\":\"bad id\",\"message\":\"\"}",
                            "[sls] POST " + issue_url + " (issue)",
                            // The jar's order is unspecified.
                            testing::AnyOf("[sls] Cookie keys: [\"E\", \"JSESSIONID\"] (len=18)",
                                           "[sls] Cookie keys: [\"JSESSIONID\", \"E\"] (len=18)"),
                            "[sls] HTTP 500 response body: <html>down</html>",
                            "[sls] issue FAILED: " + issue_url +
                                ": status code 500 body=<html>down</html>"));
}

// With an empty jar and an unreachable server the decline never gets a status. The Cookie line
// shows one empty key and length 0. The error's description after its prefix is the same text
// logged as the non-HTTP error, and the FAILED line ends with an empty body.
TEST_F(BrokerTest, ConnectionFailureOnDecline) {
    cookies->jar = {};
    auto broker = make_broker(kTrackingId, dead_base_url());
    const auto result = broker->decline_short_locate("L9");
    const auto lines = sls_lines(new_log_text());
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error().message(), testing::StartsWith("Short locate decline failed: "));
    const std::string description =
        result.error().message().substr(std::string("Short locate decline failed: ").size());
    // lines[0] is the POST line; the next three are compared exactly.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "[sls] Cookie keys: [\"\"] (len=0)");
    EXPECT_EQ(lines[2], "[sls] Non-HTTP error (connection/timeout): " + description);
    EXPECT_EQ(lines[3], "[sls] decline FAILED: " + description + " body=");
    EXPECT_TRUE(cookies->jar.empty());
}

// A non-empty string "message" wins. An empty or non-string message falls back to "error". When
// neither gives text, or the body is not a JSON object, there is no rejection text. "S" is the
// subject placed in the sentence.
TEST(BrokerRejectionText, Cases) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"message":"m","error":"e"})", "REJECTED: S rejected by broker (m)"},
        {R"({"message":"","error":"e"})", "REJECTED: S rejected by broker (e)"},
        {R"({"message":1,"error":"e"})", "REJECTED: S rejected by broker (e)"},
        {R"({"message":"","error":""})", std::nullopt},
        {R"(["message"])", std::nullopt},
        {"oops", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(broker_rejection_text(body, "S"), text) << body;
}

TEST(ShortLocateExcerpts, LongBodiesAreCutAtFiveHundredCharacters) {
    // 499 ASCII bytes, then é as two bytes, then "tail".
    const std::string body = std::string(499, 'a') + "\xC3\xA9" + "tail";
    // The limit counts characters, not bytes. The 500th character é is kept whole, 501 bytes in
    // all, and "tail" is cut.
    EXPECT_EQ(utf8_prefix(body, 500), std::string(499, 'a') + "\xC3\xA9");
}

}  // namespace
}  // namespace ostrelin::dxtrade
