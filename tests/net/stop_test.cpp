// What a quit request or a client's stop ends, and what the caller learns:
// a hung HTTP request (and whether its bytes went out), a WebSocket read, a
// WebSocket handshake and a pause. Every wait here would last far longer
// than the test if the stop did not end it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "fakes/dxtrade/server.hpp"
#include "net/http.hpp"
#include "net/stop.hpp"
#include "net/ws.hpp"

namespace ostrelin::net {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A reply that never completes, so every request sent to this route waits until something else
// ends it.
constexpr fake::Reply kHang{.status = 200, .headers = {}, .body = {}, .gzip = false, .hang = true};

class StopTest : public ::testing::Test {
protected:
    // The quit request is raised without naming any agent or client, so it is cleared after each
    // test; a quit left standing would make later sends refuse to start.
    void TearDown() override { clear_quit_request(); }

    // The 120 s timeout is far longer than the test, so an ending that comes in time comes from
    // the stop token or a quit, not from the timeout. A default token is one that can never be
    // stopped.
    static Agent agent(std::stop_token stop = {}) {
        AgentOptions options;
        options.user_agent = "t";
        options.timeout = 120s;
        options.stop = std::move(stop);
        return std::move(*Agent::create(options));
    }

    // Runs `stop` on another thread once `ready` holds.
    static std::jthread when(std::function<bool()> ready, std::function<void()> stop) {
        // The returned jthread joins when the caller's variable leaves scope, so a block cannot
        // end before its stop has run. With a ready that is true at once, the stop may come before
        // the awaited call starts, so that call must also end on a stop that already stands.
        return std::jthread([ready = std::move(ready), stop = std::move(stop)] {
            while (!ready()) std::this_thread::sleep_for(1ms);
            stop();
        });
    }
};

// A listener whose accept queue is full: a further connect never completes.
class FullListener {
public:
    // Binding to port zero lets the kernel pick a free port, which getsockname reads back. With a
    // backlog of zero, the filler's connection is never accepted and takes the queue's room, so
    // the next connect stays in its handshake.
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), size);
    }
    ~FullListener() {
        ::close(filler_);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    // A connect to it waits for the handshake (SYN_SENT in /proc/net/tcp).
    bool connect_pending() const {
        std::ifstream table("/proc/net/tcp");
        // The peer column as /proc/net/tcp writes it, with the port in four uppercase hex digits:
        // port 8080 gives the suffix 1F90.
        const std::string remote = fmt::format("0100007F:{:04X}", port_);
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            // The first four whitespace-separated fields are the slot, local address, remote
            // address and state; the header line never matches.
            fields >> slot >> local >> peer >> state;
            if (peer == remote && state == "02") return true;
        }
        return false;
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(StopTest, HungRequestEndsAndSaysWhetherItsBytesWentOut) {
    fake::Server server;
    server.on("POST", "/hang", kHang);
    const auto arrived = [&] { return !server.requests_to("/hang").empty(); };

    {
        Agent quitting = agent();
        // The quit waits until the server has logged the request, so its bytes are known to have
        // gone out by the time the send is ended.
        const auto quit = when(arrived, [] { request_quit(); });
        const auto reply =
            quitting.send(Method::Post, server.base_url() + "/hang", {}, Body::json("{}"));
        ASSERT_FALSE(reply.has_value());
        EXPECT_TRUE(reply.error().stopped);
        EXPECT_TRUE(reply.error().request_sent);
        EXPECT_EQ(reply.error().description, "aborted: quit requested");
        // No new request leaves while the quit stands.
        const auto refused = quitting.send(Method::Post, server.base_url() + "/hang", {});
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().stopped);
        EXPECT_FALSE(refused.error().request_sent);
        EXPECT_EQ(server.requests_to("/hang").size(), 1u);
        // Cleared before the next block, whose agent would otherwise refuse its send as well.
        clear_quit_request();
    }
    {
        std::stop_source source;
        Agent closing = agent(source.get_token());
        // The first block's request is already logged, so a count of two marks the second request
        // as the point to stop at.
        const auto stop = when([&] { return server.requests_to("/hang").size() == 2; },
                               [&] { source.request_stop(); });
        const auto reply = closing.send(Method::Post, server.base_url() + "/hang", {});
        ASSERT_FALSE(reply.has_value());
        EXPECT_TRUE(reply.error().stopped);
        // A stop through the agent's own token gives a different reason from the process-wide
        // quit.
        EXPECT_EQ(reply.error().description, "aborted: the connection is closing");
    }
}

TEST_F(StopTest, RequestStoppedWhileConnectingSentNothing) {
    const FullListener listener;
    std::stop_source source;
    Agent closing = agent(source.get_token());
    std::promise<HttpResult> result;
    // The request runs on its own thread so this one can watch the socket table and stop it in the
    // middle of connecting.
    std::jthread request([&] { result.set_value(closing.get(listener.url(), {})); });
    while (!listener.connect_pending()) std::this_thread::sleep_for(1ms);
    // The stop falls while the TCP handshake is pending, before any request byte could be written.
    source.request_stop();
    const HttpResult ended = result.get_future().get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(ended.error().stopped);
    EXPECT_FALSE(ended.error().request_sent);
}

TEST_F(StopTest, WebSocketReadEndsOnQuitAndOnItsStopAndStaysPending) {
    fake::Server server;
    std::promise<void> send_late;
    server.on_websocket("/ws", [&](fake::WsPeer& peer) {
        // The server holds its text back until both stopped reads are done, so neither read can
        // end by receiving it.
        send_late.get_future().wait();
        peer.send_text("late");
        peer.next();
    });
    auto client = WsClient::connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws", {});
    ASSERT_TRUE(client.has_value()) << client.error().description;
    client->set_read_timeout(120s);

    {
        const auto quit = when([] { return true; }, [] { request_quit(); });
        EXPECT_EQ(client->read().kind, WsMessage::Kind::Stopped);
        clear_quit_request();
    }
    {
        std::stop_source source;
        // From here on, this client's reads end when the source's token is stopped.
        client->stop_on(source.get_token());
        const auto stop = when([] { return true; }, [&] { source.request_stop(); });
        EXPECT_EQ(client->read().kind, WsMessage::Kind::Stopped);
    }
    // The read left pending gets what comes later.
    client->stop_on({});
    send_late.set_value();
    // The connection outlived both stopped reads: the message sent afterwards arrives as normal
    // text.
    const WsMessage late = client->read();
    EXPECT_EQ(late.kind, WsMessage::Kind::Text);
    EXPECT_EQ(late.data, "late");
    client->close();
}

TEST_F(StopTest, WebSocketHandshakeEndsOnStop) {
    fake::Server server;
    server.on("GET", "/hang", kHang);
    std::stop_source source;
    const auto stop =
        when([&] { return !server.requests_to("/hang").empty(); }, [&] { source.request_stop(); });
    WsConnectOptions options;
    options.handshake_timeout = 120s;
    options.stop = source.get_token();
    const auto client =
        WsClient::connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/hang", {}, options);
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().stage, WsError::Stage::Connect);
    // A stopped WebSocket handshake is reported as "stopped:", where the HTTP agent says
    // "aborted:".
    EXPECT_THAT(client.error().description, HasSubstr("stopped: the connection is closing"));
}

TEST_F(StopTest, PauseEndsOnStopOrQuit) {
    // The pause returns true when it runs its full length and false when a stop or quit cuts it
    // short.
    EXPECT_TRUE(sleep_unless_stopped(1ms, {}));
    std::stop_source source;
    const auto stop = when([] { return true; }, [&] { source.request_stop(); });
    EXPECT_FALSE(sleep_unless_stopped(120s, source.get_token()));
    const auto quit = when([] { return true; }, [] { request_quit(); });
    // Even with a token that can never be stopped, the standing quit ends the pause; TearDown
    // clears it.
    EXPECT_FALSE(sleep_unless_stopped(120s, {}));
}

}  // namespace
}  // namespace ostrelin::net
