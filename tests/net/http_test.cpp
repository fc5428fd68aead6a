/*
 * Drives Agent against an in-process fake server that records each request and can reply with
 * given headers, gzip, endless or hanging bodies, or a per-request function. The tests pin what
 * goes on the wire: header order, the agent's own Cookie line, bodies and Content-Type. They also
 * cover which redirects are followed and which are refused, and how error statuses, oversize
 * bodies, gzip and bad JSON surface. Timeouts, refused connections and the caller's wait callback
 * are tested too. Each agent feeds its cookie store from every reply it gets, error replies
 * included, and sends those cookies on later requests.
 */
#include "net/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "fakes/dxtrade/server.hpp"
#include "support/eventually.hpp"

namespace ostrelin::net {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Every agent here sends the fixed User-Agent text that the tests check on the wire. The 30-second
// default matters only to the hanging-server test, which passes a shorter timeout.
Agent make_agent(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    AgentOptions options;
    options.user_agent = "test-agent/1";
    options.timeout = timeout;
    auto agent = Agent::create(options);
    EXPECT_TRUE(agent.has_value());
    return std::move(*agent);
}

// Each test gets its own fake server and agent, so cookies and recorded requests never cross
// tests. url() prefixes a path with the server's base URL.
class HttpTest : public ::testing::Test {
protected:
    fake::Server server;
    Agent agent = make_agent();
    std::string url(std::string_view path) const { return server.base_url() + std::string(path); }
};

TEST_F(HttpTest, CallerHeadersKeepOrderAndTheAgentsCookieLineComesLast) {
    server.on("GET", "/set",
              fake::Reply::with(200, "", {{"Set-Cookie", "s=1; Path=/"}, {"Set-Cookie", "t=2"}}));
    server.on("GET", "/next", fake::Reply::with(200, "ok"));
    // Stores s=1 and t=2 in the agent, so the next request has an agent Cookie line to add.
    ASSERT_TRUE(agent.get(url("/set"), {}).has_value());

    const Headers caller = {
        {"X-First", "1"}, {"Cookie", "jar=j"}, {"X-Empty", ""}, {"Accept", "*/*"}};
    const auto reply = agent.get(url("/next"), caller);
    ASSERT_TRUE(reply.has_value()) << reply.error().description;
    EXPECT_EQ(reply->text().value(), "ok");

    const auto sent = server.requests_to("/next").at(0);
    // Host and User-Agent come first, then the caller's headers in their given order, including
    // its own Cookie and the empty X-Empty. The agent's Cookie line comes last as a separate
    // header, and the two Cookie values are never merged.
    EXPECT_THAT(sent.names(), ElementsAre("Host", "User-Agent", "X-First", "Cookie", "X-Empty",
                                          "Accept", "Cookie"));
    EXPECT_THAT(sent.values("User-Agent"), ElementsAre("test-agent/1"));
    EXPECT_THAT(sent.values("X-Empty"), ElementsAre(""));
    EXPECT_THAT(sent.values("Cookie"), ElementsAre("jar=j", "s=1;t=2"));
}

TEST_F(HttpTest, AgentAddsNoAcceptOrAcceptEncodingOfItsOwn) {
    server.on("GET", "/g", fake::Reply::with(200, ""));
    server.on("POST", "/p", fake::Reply::with(200, ""));
    ASSERT_TRUE(agent.get(url("/g"), {}).has_value());
    // A POST without a body still carries Content-Length, added after the caller's headers; a GET
    // carries none.
    ASSERT_TRUE(agent.send(Method::Post, url("/p"), {{"X-CSRF-Token", "t"}}).has_value());
    // A caller's Accept-Encoding is sent as given; the agent neither adds one nor changes it.
    ASSERT_TRUE(agent.get(url("/g"), {{"Accept-Encoding", "gzip"}}).has_value());

    const auto requests = server.requests();
    EXPECT_THAT(requests[0].names(), ElementsAre("Host", "User-Agent"));
    EXPECT_THAT(requests[1].names(),
                ElementsAre("Host", "User-Agent", "X-CSRF-Token", "Content-Length"));
    EXPECT_THAT(requests[2].names(), ElementsAre("Host", "User-Agent", "Accept-Encoding"));
    EXPECT_THAT(requests[2].values("Accept-Encoding"), ElementsAre("gzip"));
}

TEST_F(HttpTest, NoCookieLineOfItsOwnBeforeAnyCookieIsStored) {
    server.on("GET", "/a", fake::Reply::with(200, ""));
    // With the store still empty, only the caller's empty Cookie value goes out, and the agent
    // adds no blank line of its own.
    ASSERT_TRUE(agent.get(url("/a"), {{"Cookie", ""}}).has_value());
    EXPECT_THAT(server.requests().at(0).values("Cookie"), ElementsAre(""));
}

TEST_F(HttpTest, RedirectsAreFollowedWithEachHopsCookies) {
    server.on("POST", "/login",
              fake::Reply::with(302, "", {{"Location", "/home"}, {"Set-Cookie", "a=1"}}));
    server.on("GET", "/home", fake::Reply::with(200, "home", {{"Set-Cookie", "b=2"}}));
    server.on("GET", "/after", fake::Reply::with(200, ""));

    // The 302 to /home is followed as a GET, since only GET /home is registered. The cookie set on
    // the 302 hop is already sent with the follow-up, and the reply reports the final URL.
    const auto reply = agent.send(Method::Post, url("/login"), {}, Body::text("x"));
    ASSERT_TRUE(reply.has_value()) << reply.error().description;
    EXPECT_EQ(reply->url(), url("/home"));
    EXPECT_EQ(reply->text().value(), "home");
    EXPECT_THAT(server.requests_to("/home").at(0).values("Cookie"), ElementsAre("a=1"));

    // Both hops' cookies are now stored and sent in the order they were set: a=1;b=2.
    ASSERT_TRUE(agent.get(url("/after"), {}).has_value());
    EXPECT_THAT(server.requests_to("/after").at(0).values("Cookie"), ElementsAre("a=1;b=2"));
}

TEST_F(HttpTest, ThreeRedirectsAtMost) {
    server.on("GET", "/loop", fake::Reply::with(302, "", {{"Location", "/loop"}}));
    // Every hop answers with a 302 to itself. The first request plus three followed redirects make
    // four requests. The fourth 302 is refused with redirect_refused set rather than reported as a
    // status failure.
    const auto reply = agent.get(url("/loop"), {});
    ASSERT_FALSE(reply.has_value());
    EXPECT_FALSE(reply.error().is_status());
    EXPECT_TRUE(reply.error().redirect_refused);
    EXPECT_EQ(reply.error().description, "Maximum (3) redirects followed");
    EXPECT_EQ(server.requests_to("/loop").size(), 4u);
}

// A redirect carries the caller's headers (its session cookie, its token)
// and, for a 307, the body: it is followed only to the request's own scheme,
// host and port, and nothing at all goes to any other server.
TEST_F(HttpTest, RedirectToAnotherServerIsRefusedBeforeAnyByteGoesThere) {
    // A second fake on another port plays a foreign server; by the end of the test it must have
    // recorded no request.
    fake::Server stranger;
    const std::string here = std::to_string(server.port());
    const std::string there = std::to_string(stranger.port());
    struct Case {
        std::string location;
        // Where the agent refuses to go, as it says; empty when followed.
        std::string refused;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + there + "/api/auth/login",
         "http://127.0.0.1:" + there + "/api/auth/login"},
        {"//127.0.0.1:" + there + "/x", "http://127.0.0.1:" + there + "/x"},
        {"https://127.0.0.1:" + here + "/x", "https://127.0.0.1:" + here + "/x"},
        {"http://localhost:" + here + "/x", "http://localhost:" + here + "/x"},
        {"http://127.0.0.1:" + here + "@127.0.0.1:" + there + "/x",
         "http://127.0.0.1:" + here + "@127.0.0.1:" + there + "/x"},
        {"http://127.0.0.1:" + here + ".evil/x", "http://127.0.0.1:" + here + ".evil/x"},
        {"ftp://127.0.0.1:" + here + "/x", "ftp://127.0.0.1:" + here + "/x"},
        // The same server however it is written: followed.
        {"HTTP://127.0.0.1:" + here + "/x", ""},
        {"/x", ""},
        // Whatever a client would make of the text before "@", the request
        // goes where the parts that were checked say.
        {"http://127.0.0.1:" + there + "\\@127.0.0.1:" + here + "/x", ""},
    };
    server.on("POST", "/x", fake::Reply::with(200, "here"));
    stranger.on("POST", "/api/auth/login", fake::Reply::with(200, "ACCEPTED"));
    stranger.on("POST", "/x", fake::Reply::with(200, "ACCEPTED"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // Each row registers /login again with its own Location and relies on that registration
        // answering. A 307 keeps the method and the JSON body, and the caller's cookie and token
        // headers go with it.
        server.on("POST", "/login", fake::Reply::with(307, "", {{"Location", c.location}}));
        const auto reply = agent.send(Method::Post, url("/login"),
                                      {{"Cookie", "SESSION=s1"}, {"X-CSRF-Token", "t"}},
                                      Body::json(R"({"password":"pw1","username":"trader1"})"));
        // Followed rows, the backslash row included, must deliver the body to /x unchanged, with a
        // Host header naming this server.
        if (c.refused.empty()) {
            ASSERT_TRUE(reply.has_value()) << reply.error().description;
            EXPECT_EQ(reply->text().value(), "here");
            const auto followed = server.requests_to("/x").back();
            EXPECT_EQ(followed.body, R"({"password":"pw1","username":"trader1"})");
            EXPECT_THAT(followed.values("Host"), ElementsAre("127.0.0.1:" + here));
            continue;
        }
        ASSERT_FALSE(reply.has_value());
        // The description quotes the resolved target. A reply was received, so the failure is not
        // unanswered, and it converts to an Http error.
        EXPECT_EQ(reply.error().description,
                  "Redirect to " + c.refused + " refused: not the configured server");
        EXPECT_TRUE(reply.error().redirect_refused);
        EXPECT_FALSE(reply.error().unanswered());
        EXPECT_EQ(reply.error().to_error().kind(), ErrorKind::Http);
    }
    // Checked once after the loop, so no row, refused or followed, may have reached the stranger
    // with a request.
    EXPECT_THAT(stranger.requests(), ::testing::IsEmpty());
}

TEST_F(HttpTest, BodiesAndContentTypes) {
    server.on("POST", "/p", fake::Reply::with(200, ""));
    server.on("PUT", "/u", fake::Reply::with(200, ""));
    server.on("DELETE", "/d", fake::Reply::with(200, ""));

    // Seven requests go through one agent; the indexes checked below follow this order.
    ASSERT_TRUE(agent.send(Method::Post, url("/p"), {}).has_value());
    ASSERT_TRUE(agent
                    .send(Method::Put, url("/u"),
                          {{"Content-Type", "application/json; charset=UTF-8"}},
                          Body::json(R"({"a":1})"))
                    .has_value());
    ASSERT_TRUE(agent.send(Method::Put, url("/u"), {}, Body::json("[]")).has_value());
    ASSERT_TRUE(agent.send(Method::Delete, url("/d?x=1"), {}).has_value());
    // One handle serves them all: nothing of a request carries over to the next.
    server.on("GET", "/g", fake::Reply::with(200, ""));
    ASSERT_TRUE(agent.send(Method::Put, url("/u"), {}, Body::text("put")).has_value());
    ASSERT_TRUE(agent.get(url("/g"), {}).has_value());
    ASSERT_TRUE(agent.send(Method::Post, url("/p"), {}, Body::json("{}")).has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    // A POST without a body sends Content-Length 0 and no Content-Type. A caller's Content-Type
    // wins over Body::json's, which is application/json otherwise. A DELETE without a body sends
    // no Content-Length.
    EXPECT_THAT(requests[0].values("Content-Length"), ElementsAre("0"));
    EXPECT_TRUE(requests[0].values("Content-Type").empty());
    EXPECT_EQ(requests[1].body, R"({"a":1})");
    EXPECT_THAT(requests[1].values("Content-Type"), ElementsAre("application/json; charset=UTF-8"));
    EXPECT_THAT(requests[2].values("Content-Type"), ElementsAre("application/json"));
    EXPECT_EQ(requests[3].method, "DELETE");
    EXPECT_EQ(requests[3].target, "/d?x=1");
    EXPECT_TRUE(requests[3].values("Content-Length").empty());
    EXPECT_EQ(requests[4].method, "PUT");
    // The GET that follows a PUT with a text body carries no body, Content-Length or Content-Type,
    // so nothing from one request leaks into the next on the reused handle.
    EXPECT_EQ(requests[5].method, "GET");
    EXPECT_EQ(requests[5].body, "");
    EXPECT_TRUE(requests[5].values("Content-Length").empty());
    EXPECT_TRUE(requests[5].values("Content-Type").empty());
    EXPECT_EQ(requests[6].method, "POST");
    EXPECT_EQ(requests[6].body, "{}");
}

TEST_F(HttpTest, ErrorStatusKeepsStatusUrlAndBody) {
    server.on("GET", "/boom", fake::Reply::with(500, "oops", {{"Set-Cookie", "e=1"}}));
    server.on("GET", "/after", fake::Reply::with(200, ""));
    // A 500 comes back as a Failure rather than a reply, but it keeps the response. Its status and
    // headers stay readable (looked up here case-insensitively), and to_error puts the body after
    // the URL.
    const auto reply = agent.get(url("/boom"), {});
    ASSERT_FALSE(reply.has_value());
    const Failure& failure = reply.error();
    ASSERT_TRUE(failure.is_status());
    EXPECT_EQ(failure.response->status(), 500);
    EXPECT_EQ(failure.description, url("/boom") + ": status code 500");
    EXPECT_EQ(failure.to_error(), Error::http("HTTP 500 from " + url("/boom") + ": oops"));
    EXPECT_THAT(failure.response->header_values("set-cookie"), ElementsAre("e=1"));

    // The store learns from error replies too.
    ASSERT_TRUE(agent.get(url("/after"), {}).has_value());
    EXPECT_THAT(server.requests_to("/after").at(0).values("Cookie"), ElementsAre("e=1"));
}

TEST_F(HttpTest, BodyLimitIsTenMebibytesAndStopsTheTransfer) {
    // Exactly kMaxTextBody bytes is accepted and one more is rejected. The endless replies never
    // finish, so those requests return only if the agent stops the transfer at the limit.
    server.on("GET", "/max", fake::Reply::with(200, std::string(kMaxTextBody, 'a')));
    server.on("GET", "/over", fake::Reply::with(200, std::string(kMaxTextBody + 1, 'a')));
    server.on("GET", "/over-500", fake::Reply::with(500, std::string(kMaxTextBody + 1, 'a')));
    server.on("GET", "/endless",
              fake::Reply{.status = 200, .headers = {}, .body = "<html>", .endless = true});
    server.on("GET", "/endless-500",
              fake::Reply{.status = 500, .headers = {}, .body = "oops", .endless = true});

    EXPECT_EQ(agent.get(url("/max"), {})->text()->size(), kMaxTextBody);
    // The message gives the limit as a literal, so it must change along with kMaxTextBody.
    const std::string too_long = "response body exceeds the limit of 10485760 bytes";
    for (const char* path : {"/over", "/endless"}) {
        // Over the limit, the request itself succeeds. The failure appears only when text() or
        // json() reads the body, as an Io error.
        const auto reply = agent.get(url(path), {});
        ASSERT_TRUE(reply.has_value()) << path << ": " << reply.error().description;
        EXPECT_EQ(reply->text(), Result<std::string>(fail(Error::io(too_long)))) << path;
        EXPECT_EQ(reply->json().error(), Error::io(too_long)) << path;
    }
    // With a 500, the over-limit body is left out entirely, so the error text ends with nothing
    // after ': '.
    for (const char* path : {"/over-500", "/endless-500"})
        EXPECT_EQ(agent.get(url(path), {}).error().to_error(),
                  Error::http("HTTP 500 from " + url(path) + ": "))
            << path;
}

TEST_F(HttpTest, GzipRepliesAreDecoded) {
    const std::string json = R"({"root":{"suggests":[]}})";
    // The fourth field switches gzip on in the fake, which compresses the JSON; body() must return
    // it decoded.
    server.on("GET", "/z", fake::Reply{200, {{"Content-Type", "application/json"}}, json, true});
    const auto reply = agent.get(url("/z"), {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body(), json);
    EXPECT_EQ(reply->json().value(), nlohmann::json::parse(json));
    EXPECT_THAT(server.requests().at(0).values("Accept-Encoding"),
                ElementsAre("gzip, deflate, br, zstd"));

    // Decoded also when the request did not ask for it.
    const auto unasked = agent.get(url("/z"), {});
    ASSERT_TRUE(unasked.has_value());
    EXPECT_EQ(unasked->body(), json);
    EXPECT_TRUE(server.requests().at(1).values("Accept-Encoding").empty());
}

TEST_F(HttpTest, JsonReadFailuresAreIo) {
    server.on("GET", "/html", fake::Reply::with(200, "<html>"));
    // 128 nested arrays parse but 129 fail. Both that and non-JSON text come back as Io errors
    // with the same prefix.
    server.on("GET", "/deep",
              fake::Reply::with(200, std::string(129, '[') + std::string(129, ']')));
    server.on("GET", "/ok-deep",
              fake::Reply::with(200, std::string(128, '[') + std::string(128, ']')));
    for (const char* path : {"/html", "/deep"}) {
        const auto json = agent.get(url(path), {})->json();
        ASSERT_FALSE(json.has_value()) << path;
        EXPECT_EQ(json.error().kind(), ErrorKind::Io);
        EXPECT_THAT(json.error().message(), StartsWith("Failed to read JSON: "));
    }
    EXPECT_TRUE(agent.get(url("/ok-deep"), {})->json().has_value());
}

// With a cookie whose value holds a bare CR, a control byte or a byte beyond
// ASCII in its Cookie line, the server would refuse every later request.
TEST(HttpCookies, CookiesNoRequestMayCarryAreNotStoredAndAreSaid) {
    fake::Server server;
    // Four of the five Set-Cookie lines carry a byte or an empty name that the store refuses; only
    // OK=1 is kept and sent.
    server.on("GET", "/set",
              fake::Reply::with(200, "",
                                {{"Set-Cookie", "CR=x\ry: z"},
                                 {"Set-Cookie",
                                  "ODD=a\x01"
                                  "b; Path=/"},
                                 {"Set-Cookie", "UTF=\xc3\xa9\xff"},
                                 {"Set-Cookie", "=novalue"},
                                 {"Set-Cookie", "OK=1"}}));
    server.on("GET", "/next", fake::Reply::with(200, "next"));
    // The sink collects the agent's log lines so each refusal message can be checked.
    RecordingSink log;
    AgentOptions options;
    options.user_agent = "test-agent/1";
    options.log = &log;
    Agent agent = std::move(*Agent::create(options));

    ASSERT_TRUE(agent.get(server.base_url() + "/set", {}).has_value());
    const auto next = agent.get(server.base_url() + "/next", {});
    ASSERT_TRUE(next.has_value()) << next.error().description;
    EXPECT_THAT(server.requests_to("/next").at(0).values("Cookie"), ElementsAre("OK=1"));

    const auto lines = log.lines();
    // There is one line per refused cookie, in header order. The byte named is the first bad one,
    // so UTF reports 0xC3, and the empty-name line names no byte.
    ASSERT_EQ(lines.size(), 4u);
    const char* said[] = {"Set-Cookie CR not stored: byte 0x0D in its value",
                          "Set-Cookie ODD not stored: byte 0x01 in its value",
                          "Set-Cookie UTF not stored: byte 0xC3 in its value",
                          "Set-Cookie with an empty name not stored"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_THAT(lines[i], ::testing::EndsWith(std::string("] [cookie] ") + said[i] + "\n"));
}

// Benches time a client from outside by the fake's reply times: each lies
// within the client's own span of that request (the reply's end is taken
// before the client can have it), on a reused connection too, and a body
// longer than the first read still arrives whole.
TEST_F(HttpTest, TheFakeTimesEachReplyFromTheRequestsFirstBytes) {
    using Clock = std::chrono::steady_clock;
    struct Seen {
        std::string path;
        std::size_t body_size;
        Clock::time_point first_byte;
        Clock::time_point reply_end;
    };
    // on_replied runs on the fake's side, so the list it fills is guarded by a mutex.
    std::mutex mutex;
    std::vector<Seen> seen;
    server.on_replied([&](const fake::Request& request, Clock::time_point first_byte,
                          Clock::time_point reply_end) {
        const std::lock_guard lock(mutex);
        seen.push_back({request.path, request.body.size(), first_byte, reply_end});
    });
    server.on("POST", "/a", fake::Reply::with(200, "a"));
    server.on("POST", "/b", fake::Reply::with(200, "b"));

    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
    // Each span brackets one send, from just before the call to just after it returns. The fake's
    // two time stamps for that request must fall inside it.
    for (const auto& [path, size] : {std::pair("/a", 10), std::pair("/b", 100'000)}) {
        const auto start = Clock::now();
        ASSERT_TRUE(agent.send(Method::Post, url(path), {}, Body::text(std::string(size, 'x'))));
        spans.emplace_back(start, Clock::now());
    }
    // The fake notes a reply after its last byte is written, so the client
    // may hold the reply a moment before the note is made.
    ASSERT_TRUE(ostrelin::testing::eventually([&] {
        const std::lock_guard lock(mutex);
        return seen.size() == 2;
    }));
    const std::lock_guard lock(mutex);
    // For each reply, first_byte and reply_end must appear in that order and inside the client's
    // span for the same request.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(seen[i].path);
        EXPECT_LE(spans[i].first, seen[i].first_byte);
        EXPECT_LE(seen[i].first_byte, seen[i].reply_end);
        EXPECT_LE(seen[i].reply_end, spans[i].second);
    }
    // The 100,000-byte body must be recorded at its full size.
    EXPECT_EQ(seen[1].path, "/b");
    EXPECT_EQ(seen[1].body_size, 100'000u);
    EXPECT_EQ(server.requests_from(1).size(), 1u);
    EXPECT_EQ(server.requests_from(1).at(0).path, "/b");
    EXPECT_TRUE(server.requests_from(2).empty());
}

// The caller's work for a request runs once while a slow server holds it.
TEST(HttpWhileWaiting, RunsOnceWhileASlowServerHoldsTheRequest) {
    fake::Server server;
    std::atomic<int> runs = 0;
    // The handler holds the request until the callback has run, waiting up to ten seconds, and
    // says in its body whether it ran.
    server.on("POST", "/slow", [&runs](const fake::Request&) {
        const bool ran =
            ostrelin::testing::eventually([&] { return runs > 0; }, std::chrono::seconds(10));
        return fake::Reply::with(200, ran ? "ran meanwhile" : "not run");
    });
    Agent agent = make_agent();
    // The last argument is the caller's work. "ran meanwhile" shows it ran while the request was
    // held, and runs == 1 shows it ran exactly once.
    const auto reply = agent.send(Method::Post, server.base_url() + "/slow", {}, Body::json("{}"),
                                  [&] { ++runs; });
    ASSERT_TRUE(reply.has_value()) << reply.error().description;
    EXPECT_EQ(reply->text().value(), "ran meanwhile");
    EXPECT_EQ(runs, 1);
}

TEST(HttpDeadline, ServerThatNeverAnswersHitsTheDeadline) {
    fake::Server server;
    // hang keeps the fake from answering at all.
    server.on("GET", "/hang",
              fake::Reply{.status = 200, .headers = {}, .body = {}, .gzip = false, .hang = true});
    // The timeout is 300 ms. The 20-second bound below only catches a deadline that is ignored; it
    // does not test precision.
    Agent agent = make_agent(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    const auto reply = agent.get(server.base_url() + "/hang", {});
    ASSERT_FALSE(reply.has_value());
    // A timeout is not a status failure, yet it still converts to an Http error.
    EXPECT_FALSE(reply.error().is_status());
    EXPECT_EQ(reply.error().to_error().kind(), ErrorKind::Http);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(HttpTransport, RefusedConnectionIsATransportFailure) {
    std::string url;
    {
        fake::Server server;
        url = server.base_url() + "/gone";
    }
    Agent agent = make_agent();
    const auto reply = agent.get(url, {});
    ASSERT_FALSE(reply.has_value());
    EXPECT_FALSE(reply.error().is_status());
    EXPECT_FALSE(reply.error().description.empty());
    // A transport failure converts to an Http error whose message is the failure's description.
    EXPECT_EQ(reply.error().to_error(), Error::http(reply.error().description));
}

}  // namespace
}  // namespace ostrelin::net
