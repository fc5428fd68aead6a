/*
 * Drives WsClient against the fake server's WebSocket routes to check the handshake request,
 * framing and control frames, read timeouts and size limits, closing and dropping, and redirects.
 * In each test a route handler plays the server side through WsPeer, WsClient::connect opens the
 * connection, and read() returns messages whose Kind tells data apart from pings, closes, timeouts
 * and errors. Promises hold a handler back, or carry what it saw out to the test thread, because
 * the handler runs apart from the test's reads.
 */
#include "net/ws.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "fakes/dxtrade/server.hpp"

namespace ostrelin::net {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Kind = WsMessage::Kind;

// A plain ws URL for the loopback address and the fake server's port; the path may carry a query.
std::string ws_url(const fake::Server& server, std::string_view path) {
    return "ws://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
}

// Connects with default options and puts the handshake error in the failure message.
WsClient connect_ok(const std::string& url, const Headers& headers = {}) {
    auto client = WsClient::connect(url, headers);
    EXPECT_TRUE(client.has_value()) << client.error().description;
    return std::move(*client);
}

TEST(WsClient, HandshakeCarriesCallerHeadersInOrder) {
    fake::Server server;
    server.on_websocket("/client/connector", [](fake::WsPeer& peer) { peer.next(); });
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The caller's list includes headers the handshake itself needs. They go out as given and in
    // this order, and the empty Cookie is kept.
    const Headers headers = {{"Host", host},
                             {"Cookie", ""},
                             {"Origin", "https://trade.example"},
                             {"Connection", "Upgrade"},
                             {"Upgrade", "websocket"},
                             {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "ignored"}};
    WsClient client =
        connect_ok(ws_url(server, "/client/connector?X-Atmosphere-tracking-id=0&a=b"), headers);
    client.close();

    const auto request = server.requests().at(0);
    // The query string is sent in the target unchanged.
    EXPECT_EQ(request.target, "/client/connector?X-Atmosphere-tracking-id=0&a=b");
    EXPECT_THAT(request.names(), ElementsAre("Host", "Cookie", "Origin", "Connection", "Upgrade",
                                             "Sec-WebSocket-Version", "Sec-WebSocket-Key"));
    EXPECT_THAT(request.values("Host"), ElementsAre(host));
    EXPECT_THAT(request.values("Cookie"), ElementsAre(""));
    // The caller's key is replaced: a real key is 16 random bytes in base64, which is 24
    // characters, while "ignored" has 7.
    EXPECT_EQ(request.values("Sec-WebSocket-Key").at(0).size(), 24u);
}

TEST(WsClient, ReadsTextBinaryPingAndClose) {
    fake::Server server;
    std::promise<std::vector<fake::WsEvent>> seen;
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        peer.send_text("36|0123|{\"type\":\"A\"}");
        peer.send_binary(std::string("\x00\x01", 2));
        peer.ping("hb");
        peer.send_text("after ping");
        std::vector<fake::WsEvent> events;
        for (int i = 0; i < 2; ++i)
            events.push_back(peer.next().value());  // the pong, then our text
        peer.close();
        seen.set_value(events);
    });
    WsClient client = connect_ok(ws_url(server, "/ws"));
    client.set_read_timeout(std::chrono::seconds(20));

    const WsMessage first = client.read();
    EXPECT_EQ(first.kind, Kind::Text);
    EXPECT_EQ(first.data, "36|0123|{\"type\":\"A\"}");
    const WsMessage binary = client.read();
    EXPECT_EQ(binary.kind, Kind::Binary);
    EXPECT_EQ(binary.data, std::string("\x00\x01", 2));
    // A ping still reaches the caller as a message with its payload, while the reply goes out on
    // its own.
    const WsMessage ping = client.read();
    EXPECT_EQ(ping.kind, Kind::Ping);
    EXPECT_EQ(ping.data, "hb");
    EXPECT_EQ(client.read().data, "after ping");
    ASSERT_TRUE(client.send_text("X").has_value());

    EXPECT_EQ(client.read().kind, Kind::Close);
    // After the server's close, the next read reports the ended connection as Error.
    EXPECT_EQ(client.read().kind, Kind::Error);

    const auto events = seen.get_future().get();
    EXPECT_EQ(events[0].kind, fake::WsEvent::Kind::Pong);
    EXPECT_EQ(events[0].data, "hb");
    EXPECT_EQ(events[1].kind, fake::WsEvent::Kind::Text);
    EXPECT_EQ(events[1].data, "X");
}

TEST(WsClient, TimedOutReadStaysPendingForTheNextRead) {
    fake::Server server;
    std::promise<void> go;
    auto go_signal = go.get_future();
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        go_signal.wait();
        peer.send_text(std::string(100'000, 'q'));
        peer.next();
    });
    WsClient client = connect_ok(ws_url(server, "/ws"));
    // The server sends nothing before 50 ms have passed, so the first read times out.
    client.set_read_timeout(std::chrono::milliseconds(50));
    EXPECT_EQ(client.read().kind, Kind::TimedOut);
    go.set_value();
    client.set_read_timeout(std::chrono::seconds(20));
    // The read that timed out is taken up again by the next read, which gets the whole 100
    // 000-byte text.
    const WsMessage message = client.read();
    EXPECT_EQ(message.kind, Kind::Text);
    EXPECT_EQ(message.data.size(), 100'000u);
    client.close();
}

// The read buffer lets go of a big message's room once it is read; the
// messages around such a one still arrive whole.
TEST(WsClient, MessagesAroundBigOnesArriveWhole) {
    auto patterned = [](std::size_t size, char first) {
        std::string text(size, ' ');
        // Each byte is first plus i mod 23, so a shifted or mixed-up slice shows: at i = 25, a
        // text starting at 'a' holds 'c'.
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
        return text;
    };
    // Small texts follow texts of 3 MB, 300 kB and 1 kB, so a small one is read right after the
    // buffer gives up a big message's room.
    const std::vector<std::string> sent = {"small",
                                           patterned(3'000'000, 'a'),
                                           "after big",
                                           patterned(300'000, 'A'),
                                           patterned(1'000, '0'),
                                           "last"};
    fake::Server server;
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        for (const std::string& text : sent) peer.send_text(text);
        peer.next();
    });
    WsClient client = connect_ok(ws_url(server, "/ws"));
    client.set_read_timeout(std::chrono::seconds(20));
    for (const std::string& text : sent) {
        const WsMessage message = client.read();
        ASSERT_EQ(message.kind, Kind::Text);
        ASSERT_EQ(message.data.size(), text.size());
        // Compared with == inside ASSERT_TRUE, so a failure prints only the size and not megabytes
        // of text.
        ASSERT_TRUE(message.data == text) << "message of " << text.size() << " bytes";
    }
    client.close();
}

// A message over the limit ends the connection at once, without waiting for
// the server, which goes on sending; every later read says so again.
TEST(WsClient, MessagesUpToTheLimitAreReadAndALongerOneEndsTheConnection) {
    constexpr std::size_t kLimit = 1024 * 1024;
    fake::Server server;
    std::promise<void> done;
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        peer.send_text("small");
        peer.send_text(std::string(kLimit, 'a'));
        peer.send_text(std::string(kLimit + 1, 'b'));
        peer.send_text("after");
        // The handler stays alive until the test ends, so the connection is ended by the client,
        // not by the server.
        done.get_future().wait();
    });
    WsConnectOptions options;
    options.message_limit = kLimit;
    auto client = WsClient::connect(ws_url(server, "/ws"), {}, options);
    ASSERT_TRUE(client.has_value()) << client.error().description;
    client->set_read_timeout(std::chrono::seconds(20));
    EXPECT_EQ(client->read().data, "small");
    const WsMessage full = client->read();
    EXPECT_EQ(full.kind, Kind::Text);
    EXPECT_EQ(full.data.size(), kLimit);
    // The first text that is one byte past the limit gives TooLarge, and "after" is never read.
    EXPECT_EQ(client->read().kind, Kind::TooLarge);
    EXPECT_EQ(client->read().kind, Kind::TooLarge);
    client->close();
    done.set_value();
}

TEST(WsClient, CloseSendsACloseFrameWithoutCode) {
    fake::Server server;
    std::promise<std::optional<fake::WsEvent>> got;
    // The handler's next event is whatever the client sends when it closes.
    server.on_websocket("/ws", [&](fake::WsPeer& peer) { got.set_value(peer.next()); });
    {
        // Released right after, as its users do: the server's teardown waits for the TCP end.
        WsClient client = connect_ok(ws_url(server, "/ws"));
        client.close();
    }
    const auto event = got.get_future().get();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, fake::WsEvent::Kind::Close);
}

TEST(WsClient, CloseIsReportedWithoutWaitingForTheTcpEnd) {
    fake::Server server;
    std::promise<void> let_go;
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        // The server sends its close and keeps the TCP connection open until the client ends it.
        peer.close_and_hold();
        let_go.set_value();
    });
    WsClient client = connect_ok(ws_url(server, "/ws"));
    client.set_read_timeout(std::chrono::seconds(20));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.read().kind, Kind::Close);
    // Close must be reported well within 2 s, without waiting for the TCP connection to end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(client.read().kind, Kind::Error);
    // The client, not the server, ended the connection.
    EXPECT_EQ(let_go.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(WsClient, DroppedConnectionReadsAsError) {
    fake::Server server;
    server.on_websocket("/ws", [](fake::WsPeer& peer) { peer.drop(); });
    WsClient client = connect_ok(ws_url(server, "/ws"));
    client.set_read_timeout(std::chrono::seconds(20));
    const WsMessage message = client.read();
    // A drop with no close frame reads as Error, with a non-empty description in data.
    EXPECT_EQ(message.kind, Kind::Error);
    EXPECT_FALSE(message.data.empty());
}

TEST(WsClient, FollowsRedirectsUpToThree) {
    fake::Server server;
    server.on_websocket("/ws", [](fake::WsPeer& peer) { peer.next(); });
    // Three hops: /r1 to /r2 by a relative location, /r2 to /r3 by an absolute http URL with the
    // same host and port, then /r3 to /ws?x=1. /r0 adds a fourth hop.
    server.on("GET", "/r1", fake::Reply::with(302, "", {{"Location", "/r2"}}));
    server.on(
        "GET", "/r2",
        fake::Reply::with(
            307, "", {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/r3"}}));
    server.on("GET", "/r3", fake::Reply::with(301, "", {{"Location", "/ws?x=1"}}));
    server.on("GET", "/r0", fake::Reply::with(302, "", {{"Location", "/r1"}}));

    WsClient client =
        connect_ok(ws_url(server, "/r1"), {{"Host", "trade.example"}, {"Cookie", "a=b"}});
    client.close();
    const auto upgrade = server.requests_to("/ws").at(0);
    EXPECT_EQ(upgrade.target, "/ws?x=1");
    // The cookie is carried through each hop that stays on the same server.
    EXPECT_THAT(upgrade.values("Cookie"), ElementsAre("a=b"));
    // After a redirect the Host header names the server actually reached, while the first request
    // kept the caller's Host.
    EXPECT_THAT(upgrade.values("Host"), ElementsAre("127.0.0.1:" + std::to_string(server.port())));
    EXPECT_THAT(server.requests_to("/r1").at(0).values("Host"), ElementsAre("trade.example"));

    // From /r0 it takes four redirects, one past the limit, so the connect fails and /ws still has
    // only its earlier upgrade.
    const auto too_many = WsClient::connect(ws_url(server, "/r0"), {});
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().stage, WsError::Stage::Connect);
    EXPECT_THAT(too_many.error().description, HasSubstr("redirect"));
    EXPECT_EQ(server.requests_to("/ws").size(), 1u);
}

// The handshake carries the session cookies: a redirect to another server is
// refused before the client so much as connects to it.
TEST(WsClient, RedirectToAnotherServerIsRefused) {
    fake::Server server;
    fake::Server stranger;
    stranger.on_websocket("/ws", [](fake::WsPeer& peer) { peer.next(); });
    const std::string there = "http://127.0.0.1:" + std::to_string(stranger.port()) + "/ws";
    server.on("GET", "/away", fake::Reply::with(307, "", {{"Location", there}}));
    server.on("GET", "/hop", fake::Reply::with(302, "", {{"Location", "/away"}}));

    // A direct redirect and one reached after a same-server hop end in the same refusal, which
    // names the target.
    for (const char* path : {"/away", "/hop"}) {
        const auto client = WsClient::connect(ws_url(server, path), {{"Cookie", "SESSION=s1"}});
        ASSERT_FALSE(client.has_value()) << path;
        EXPECT_EQ(client.error().stage, WsError::Stage::Connect);
        EXPECT_EQ(client.error().description,
                  "Redirect to " + there + " refused: not the configured server");
    }
    // Refused before connecting: the stranger logged no request.
    EXPECT_TRUE(stranger.requests().empty());
}

TEST(WsClient, ConnectFailures) {
    fake::Server server;
    const auto refused = WsClient::connect(ws_url(server, "/nothing"), {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().stage, WsError::Stage::Connect);
    // The unregistered route answers 404, which is reported at the Connect stage.
    EXPECT_THAT(refused.error().description, HasSubstr("404"));

    // A CR LF inside a header value is refused at the Request stage instead of being sent.
    const auto bad_header = WsClient::connect(ws_url(server, "/ws"), {{"Cookie", "a\r\nX: y"}});
    ASSERT_FALSE(bad_header.has_value());
    EXPECT_EQ(bad_header.error().stage, WsError::Stage::Request);

    // Without a scheme this is not a URL the client accepts, which is also a Request-stage
    // failure.
    const auto bad_scheme = WsClient::connect("trade.example/client/connector", {});
    ASSERT_FALSE(bad_scheme.has_value());
    EXPECT_EQ(bad_scheme.error().stage, WsError::Stage::Request);
}

TEST(WsClient, HandshakeIsBoundedWhenTheServerNeverAnswers) {
    fake::Server server;
    server.on("GET", "/hang",
              fake::Reply{.status = 200, .headers = {}, .body = {}, .gzip = false, .hang = true});
    WsConnectOptions options;
    // A 200 ms bound on a handshake whose reply never comes; the error must say it timed out.
    options.handshake_timeout = std::chrono::milliseconds(200);
    const auto client = WsClient::connect(ws_url(server, "/hang"), {}, options);
    ASSERT_FALSE(client.has_value());
    EXPECT_THAT(client.error().description, HasSubstr("timed out"));
}

}  // namespace
}  // namespace ostrelin::net
