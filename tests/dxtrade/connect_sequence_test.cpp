// The DXtrade sign-in against the fake server: every request of the sequence
// as sent, the login outcomes, and the result wired to the session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "dxtrade/connect.hpp"
#include "dxtrade/connect_support.hpp"
#include "dxtrade/headers.hpp"
#include "support/eventually.hpp"

namespace ostrelin::dxtrade {
namespace {

using namespace ::testing;
using namespace fixture;
using fake::Reply;
using fake::WsStep;

// Handed to the fake's replay. The order request later carries it in a header and at the end of a
// body value.
constexpr std::string_view kTracking = "0123abcd-0123-4567-89ab-0123456789AB";

// Header names in order, duplicates kept, to compare with the names a request sent.
std::vector<std::string> names_of(const net::Headers& headers) {
    std::vector<std::string> out;
    for (const auto& header : headers) out.push_back(header.first);
    return out;
}

// The process's peak resident size so far (VmHWM).
std::size_t peak_rss_bytes() {
    // Reads the VmHWM line, which is in kB, and converts it to bytes: "VmHWM:  2048 kB" gives
    // 2097152. Gives 0 when the file or the line is missing.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

using ostrelin::testing::eventually;

TEST(ConnectSequence, SignsInReplaysSwitchesWritesRouteAndWiresTheBroker) {
    // The fake serves under /dx, so every target below carries that prefix.
    fake::DxTradeSession fake("/dx");
    auto script = paper_replay(std::string(kTracking));
    // Keeps the socket open after the replay, so the route is written over it and the stream can
    // take it later.
    script.push_back(WsStep::await_client());
    fake.ws_scripts({script});
    // The quote in the password tests its JSON escaping in the login body.
    const auto store = store_credentials("trader", "p\"w");

    // The trailing // is trimmed from the configured base URL.
    auto connected = connect_dxtrade(config_for(fake.base_url() + "//"), fast_timing());
    ASSERT_TRUE(connected) << connected.error().display();
    const std::string base = fake.base_url();

    const auto requests = fake.server().requests();
    // Requests in order: the sign-in page, the login, the WebSocket handshake and the account
    // switch.
    ASSERT_GE(requests.size(), 4u);
    const auto& page = requests[0];
    EXPECT_EQ(page.method, "GET");
    EXPECT_EQ(page.target, "/dx");
    // The page request comes first, so it carries no Cookie header.
    EXPECT_EQ(page.values("Cookie"), std::vector<std::string>{});
    EXPECT_THAT(page.names(), IsSupersetOf(names_of(navigation_headers())));

    const auto& login = requests[1];
    EXPECT_EQ(login.target, "/dx/api/auth/login");
    // Keys are sorted and the password's quote is escaped.
    EXPECT_EQ(login.body, R"({"password":"p\"w","username":"trader"})");
    EXPECT_THAT(login.values("Referer"), ElementsAre(base + "/"));
    EXPECT_THAT(login.values("Origin"), ElementsAre(base));
    // The page's cookie is sent with the login.
    EXPECT_THAT(login.values("Cookie").front(), Eq("DXSESSION=page"));

    const auto& ws = requests[2];
    EXPECT_EQ(
        ws.target,
        "/dx/client/connector?X-Atmosphere-tracking-id=0&X-Atmosphere-Framework=2.3.2-javascript"
        "&X-Atmosphere-Transport=websocket&X-Atmosphere-TrackMessageSize=true"
        "&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8&X-atmo-protocol=true&sessionState=dx-new"
        "&guest-mode=false");
    // The handshake sends exactly these headers in this order, with no User-Agent among them.
    EXPECT_THAT(ws.names(), ElementsAre("Host", "Cookie", "Origin", "Connection", "Upgrade",
                                        "Sec-WebSocket-Version", "Sec-WebSocket-Key"));
    EXPECT_THAT(ws.values("Host"),
                ElementsAre("127.0.0.1:" + std::to_string(fake.server().port())));
    ASSERT_EQ(ws.values("Cookie").size(), 1u);
    EXPECT_THAT(ws.values("Cookie")[0],
                AllOf(HasSubstr("DXSESSION=page"), HasSubstr("JSESSIONID=login1")));
    EXPECT_THAT(ws.values("Origin"), ElementsAre(base));
    // A WebSocket key is 16 random bytes in base64, which is 24 characters.
    EXPECT_THAT(ws.values("Sec-WebSocket-Key").at(0), SizeIs(24));

    // The switch is sent even though ACC1 is already current. A single connection shows that no
    // reconnect followed it.
    const auto& switched = requests[3];
    EXPECT_EQ(switched.target, "/dx/api/accounts/switch?accountId=ACC1");
    EXPECT_THAT(switched.values("X-CSRF-Token"), ElementsAre("csrf-token-1"));
    EXPECT_EQ(fake.ws_connections(), 1u);

    ASSERT_TRUE(connected->state.current_account_id());
    EXPECT_EQ(*connected->state.current_account_id(), "ACC1");
    EXPECT_EQ(connected->state.positions.size(), 1u);
    EXPECT_EQ(connected->broker->broker_name(), "dxtrade");

    // Polls for up to 5 s for the first frame the client sent on the socket.
    ASSERT_TRUE(eventually([&] { return !fake.ws_received().at(0).empty(); }, 5s));
    const auto sent = fake.ws_received().at(0).at(0);
    EXPECT_EQ(sent.kind, fake::WsEvent::Kind::Text);
    EXPECT_EQ(
        sent.data,
        R"({"body":{"settings":{"DEFAULT_ORDER_ROUTE_ACC1 STOCK":"SMART"}},"type":"SAVE_USER_SETTINGS"})");

    // The broker carries the session's token and tracking id; the connect
    // gives the route it wrote, which an order names.
    EXPECT_EQ(connected->order_route, "SMART");
    ASSERT_TRUE(connected->broker->place_order(
        {.account_id = connected->state.current_account_id().value_or(""),
         .symbol = "AAPL",
         .quantity = 5,
         .limit_price = 101.5,
         .route = connected->order_route}));
    const auto orders = fake.server().requests_to("/dx/api/orders/single");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_THAT(orders[0].values("X-CSRF-Token"), ElementsAre("csrf-token-1"));
    EXPECT_THAT(orders[0].values("X-Atmosphere-tracking-id"), ElementsAre(std::string(kTracking)));
    // The tracking id appears at the end of a string value, after a dash.
    EXPECT_THAT(orders[0].body,
                AllOf(HasSubstr(R"("accountId":"ACC1")"),
                      HasSubstr(R"("additionalParameters":{"DXBRO_ROUTING":"SMART"})"),
                      HasSubstr(std::string("-") + std::string(kTracking) + "\"")));

    // The starter hands the open socket to the stream: a silent server ticks.
    auto stream = connected->start_stream();
    ASSERT_TRUE(stream);
    const auto first = stream->updates.recv_for(5s);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<update::Tick>(*first));
}

TEST(ConnectSequence, MissingCredentialsStopBeforeAnyRequest) {
    fake::DxTradeSession fake;
    // With an empty credential store, the connect fails with a Config error before even the page
    // is fetched.
    platform::set_credential_backend(std::make_shared<platform::MemoryCredentialBackend>());
    const auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing());
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind(), ErrorKind::Config);
    EXPECT_THAT(fake.server().requests(), IsEmpty());
}

TEST(ConnectSequence, LiveAccountIsRefusedUnlessAllowed) {
    fake::DxTradeSession fake;
    const auto live = fake::account_json("L1", "LIVE-1", false);
    // The replay lists only L1, which is live and current.
    fake.ws_scripts({{WsStep::text(fake::accounts_frame(live, nlohmann::json::array({live})))}});
    store_credentials("u", "p");

    const auto refused = connect_dxtrade(config_for(fake.base_url()), fast_timing());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::live_account_guard("L1", false));

    // The third config_for argument allows live accounts, and the same replay then connects.
    const auto allowed =
        connect_dxtrade(config_for(fake.base_url(), std::nullopt, true), fast_timing());
    EXPECT_TRUE(allowed) << allowed.error().display();
}

// The replay shows paper ACC1 current; the configured account is live L1.
class ConnectToLiveAccount : public Test {
protected:
    // Credentials are stored so that the connect gets past the login.
    void SetUp() override {
        const auto paper = fake::account_json("ACC1", "PAPER-1", true);
        const auto live = fake::account_json("L1", "LIVE-1", false);
        fake.ws_scripts(
            {{WsStep::text(fake::accounts_frame(paper, nlohmann::json::array({paper, live})))}});
        store_credentials("u", "p");
    }

    Result<Connected> connect() {
        // Captures stderr so the connect's messages stay out of the test output, then discards
        // them.
        internal::CaptureStderr();
        auto connected = connect_dxtrade(config_for(fake.base_url(), "L1"), fast_timing());
        internal::GetCapturedStderr();
        return connected;
    }

    fake::DxTradeSession fake;
};

TEST_F(ConnectToLiveAccount, RefusedSwitchEndsTheConnectNamingTheAccount) {
    // A 403 to the switch ends the connect with an Http error naming L1. No second connection is
    // opened and no order is sent.
    fake.account_switch(Reply::with(403, "forbidden"));
    const auto connected = connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(),
              Error::http("switch to account L1 refused with HTTP 403: forbidden"));
    EXPECT_EQ(fake.ws_connections(), 1u);
    EXPECT_THAT(fake.server().requests_to("/api/orders/single"), IsEmpty());
}

TEST_F(ConnectToLiveAccount, GuardChecksTheAccountOrdersNameNotTheOneShown) {
    // The server accepts the switch but its new replay still shows ACC1.
    const auto connected = connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), Error::live_account_guard("L1", false));
    EXPECT_EQ(fake.ws_connections(), 2u);
}

TEST(ConnectSequence, PageWithoutTokenSendsEmptyTokenHeaders) {
    fake::DxTradeSession fake;
    // A page with no token gives an empty token, which the switch still sends as an empty
    // X-CSRF-Token.
    fake.page(Reply::with(200, fake::sign_in_page(std::nullopt)));
    fake.ws_scripts({paper_replay()});
    store_credentials("u", "p");
    const auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing());
    ASSERT_TRUE(connected) << connected.error().display();
    ASSERT_THAT(fake.server().requests_to("/api/accounts/switch"), SizeIs(1));
    EXPECT_THAT(fake.server().requests_to("/api/accounts/switch")[0].values("X-CSRF-Token"),
                ElementsAre(""));
}

struct LoginCase {
    std::string name;
    Reply reply;
    std::optional<ErrorKind> kind;
    std::string message_start;
};

// Only a JSON boolean true in loginInfoTO.successful signs in. A string, a missing field or an
// array fails as Login, with the reply pretty-printed at a two-space indent. A body that is not
// JSON is an Io error, and an error status is an Http error naming the URL and the body.
TEST(ConnectLogin, OnlyTheBooleanTrueSucceeds) {
    fake::DxTradeSession fake;
    const std::string url = fake.base_url() + "/api/auth/login";
    const std::vector<LoginCase> cases = {
        {"true", Reply::with(200, R"({"loginInfoTO":{"successful":true}})"), std::nullopt, ""},
        {"string true", Reply::with(200, R"({"loginInfoTO":{"successful":"true"}})"),
         ErrorKind::Login,
         "Login failed: {\n  \"loginInfoTO\": {\n    \"successful\": \"true\"\n  }\n}"},
        {"empty info", Reply::with(200, R"({"loginInfoTO":{}})"), ErrorKind::Login,
         "Login failed: {\n  \"loginInfoTO\": {}\n}"},
        {"array", Reply::with(200, R"({"loginInfoTO":[true]})"), ErrorKind::Login,
         "Login failed: "},
        {"html", Reply::with(200, "<html>sign in</html>"), ErrorKind::Io, "Failed to read JSON: "},
        {"401", Reply::with(401, "denied"), ErrorKind::Http, "HTTP 401 from " + url + ": denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.login(c.reply);
        auto agent = net::Agent::create({.user_agent = "test"});
        ASSERT_TRUE(agent);
        CookieJar jar{{"A", "1"}};
        const auto result = dxtrade_login(*agent, fake.base_url(), jar, "u", "p");
        if (!c.kind) {
            EXPECT_TRUE(result) << result.error().display();
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), *c.kind);
        EXPECT_THAT(result.error().message(), StartsWith(c.message_start));
    }
}

// The token is the first content attribute after the csrf marker, taken raw: entities stay encoded
// and trailing spaces stay. Content before the marker is ignored. No content, an unclosed quote or
// no marker gives an empty token.
TEST(ConnectCsrf, TokenIsTheFirstContentAfterTheMarker) {
    struct Case {
        std::string page;
        std::string token;
    };
    const std::vector<Case> cases = {
        {R"(<meta name="csrf" content="abc &amp; d ">)", "abc &amp; d "},
        {R"(<meta content="early"><meta name="csrf"><meta content="later">)", "later"},
        {R"(<meta name="other" content="x">)", ""},
        {R"(<meta name="csrf">)", ""},
        {R"(<meta name="csrf" content="open)", ""},
        {R"(<meta name="csrf" content="">)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csrf_token_in_page(c.page), c.token) << c.page;
}

TEST(ConnectCsrf, PageFetchMergesCookiesAndFailsOnErrorStatus) {
    fake::DxTradeSession fake;
    fake.page(Reply::with(200, fake::sign_in_page(std::nullopt),
                          {{"Set-Cookie", "A=1; Path=/"}, {"Set-Cookie", "B=2"}}));
    auto agent = net::Agent::create({.user_agent = "test"});
    ASSERT_TRUE(agent);
    CookieJar jar;
    // A 200 page merges both cookies without their attributes, and gives the empty token of a page
    // that has none.
    const auto token = fetch_csrf_token(*agent, fake.base_url(), jar);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "");
    EXPECT_EQ(jar, (CookieJar{{"A", "1"}, {"B", "2"}}));

    fake.page(Reply::with(503, "down", {{"Set-Cookie", "C=3"}}));
    // A 503 fails as Http, and its Set-Cookie is not merged.
    const auto failed = fetch_csrf_token(*agent, fake.base_url(), jar);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Http);
    EXPECT_FALSE(jar.contains("C"));
}

TEST(ConnectSequence, EndlessPageEndsTheConnectWithTheSizeErrorInBoundedMemory) {
    fake::DxTradeSession fake;
    fake.page(Reply{.status = 200, .headers = {}, .body = "<html>", .endless = true});
    store_credentials("u", "p");
    // The peak resident size before and after shows the body was not held whole. The read stops at
    // the 10485760-byte (10 MiB) limit, and growth stays under 100 MiB.
    const std::size_t before = peak_rss_bytes();
    const auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing());
    const std::size_t after = peak_rss_bytes();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error(), Error::io("response body exceeds the limit of 10485760 bytes"));
    EXPECT_LT(after - before, 100u * 1024 * 1024);
    // The failed page fetch stops the connect before the login.
    EXPECT_THAT(fake.server().requests_to("/api/auth/login"), IsEmpty());
}

// The login carries the password and the page's cookies, the WebSocket
// handshake the session's cookies: a redirect of either to another server
// ends the connect, and that server hears nothing.
TEST(ConnectSequence, RedirectToAnotherServerEndsTheConnect) {
    // A second server that would accept the login; it must receive nothing.
    fake::Server stranger;
    stranger.on("POST", "/api/auth/login",
                Reply::with(200, R"({"loginInfoTO":{"successful":true}})"));
    const std::string away = stranger.base_url() + "/api/auth/login";
    const std::string ws_away = "ws://127.0.0.1:" + std::to_string(stranger.port()) + "/ws";
    store_credentials("trader1", "pw1");
    struct Case {
        const char* name;
        std::function<void(fake::DxTradeSession&)> redirect;
        Error error;
    };
    const Case cases[] = {
        {"login",
         [&](fake::DxTradeSession& fake) {
             // The login is answered with a 307 to the stranger's login URL, which would repeat
             // the POST with the credentials.
             fake.login(Reply::with(307, "", {{"Location", away}}));
         },
         Error::http("Redirect to " + away + " refused: not the configured server")},
        {"WebSocket handshake",
         [&](fake::DxTradeSession& fake) {
             // No WebSocket there: the upgrade gets the HTTP reply.
             fake.server().on_websocket(std::string(fake::kConnectorPath), {});
             fake.server().on("GET", std::string(fake::kConnectorPath),
                              Reply::with(302, "", {{"Location", ws_away}}));
         },
         Error::websocket("Redirect to " + ws_away + " refused: not the configured server")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::DxTradeSession fake;
        c.redirect(fake);
        // Each case uses a fresh fake session and the credentials stored above.
        const auto connected = connect_dxtrade(config_for(fake.base_url()), fast_timing());
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error(), c.error);
    }
    // Neither redirect was followed.
    EXPECT_THAT(stranger.requests(), IsEmpty());
}

TEST(ConnectSequence, BaseUrlLosesEveryTrailingSlashOnly) {
    // Both trailing slashes go. A base with none, or with a space inside, is otherwise unchanged.
    EXPECT_EQ(trim_base_url("https://h/x//"), "https://h/x");
    EXPECT_EQ(trim_base_url("https://h"), "https://h");
    EXPECT_EQ(trim_base_url("https://h/ x/"), "https://h/ x");
}

}  // namespace
}  // namespace ostrelin::dxtrade
