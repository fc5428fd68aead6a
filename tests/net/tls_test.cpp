// Both clients against the fake server's TLS variant: verified against a CA
// made for the test, refused against the system store, and the host name checked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/dxtrade/server.hpp"
#include "net/http.hpp"
#include "net/ws.hpp"

namespace ostrelin::net {
namespace {

using ::testing::HasSubstr;

// Members are built in declaration order: first the certificate, then the server that presents it,
// then the CA file written from it.
class TlsTest : public ::testing::Test {
protected:
    fake::TestCertificate certificate = fake::TestCertificate::generate();
    fake::Server server{certificate};
    std::string ca_file = certificate.write_ca_file();

    // Only the fixture's own CA file is removed here; a test that writes another one removes it
    // itself.
    void TearDown() override { std::filesystem::remove(ca_file); }

    // With no ca the agent verifies against the system store, which does not hold the test CA.
    Agent agent(std::optional<std::string> ca) {
        AgentOptions options;
        options.user_agent = "t";
        options.timeout = std::chrono::seconds(20);
        options.ca_file = std::move(ca);
        return std::move(*Agent::create(options));
    }
    std::string port() const { return std::to_string(server.port()); }
};

TEST_F(TlsTest, HttpsVerifiedAgainstTheGivenCa) {
    server.on("GET", "/x", fake::Reply::with(200, "secure", {{"Set-Cookie", "s=1; Secure"}}));
    Agent trusted = agent(ca_file);
    const auto reply = trusted.get("https://localhost:" + port() + "/x", {});
    ASSERT_TRUE(reply.has_value()) << reply.error().description;
    EXPECT_EQ(reply->text().value(), "secure");
    ASSERT_TRUE(trusted.get("https://localhost:" + port() + "/x", {}).has_value());
    // The second request carries the cookie that the first TLS reply set, as name=value only,
    // without the Secure attribute.
    EXPECT_EQ(server.requests().at(1).values("Cookie"), std::vector<std::string>{"s=1"});

    const auto untrusted = agent(std::nullopt).get("https://localhost:" + port() + "/x", {});
    ASSERT_FALSE(untrusted.has_value());
    // The refusal is a TLS failure, not an HTTP status, since no response was ever read.
    EXPECT_FALSE(untrusted.error().is_status());
}

TEST_F(TlsTest, WssVerifiesCertificateAndHostName) {
    server.on_websocket("/ws", [](fake::WsPeer& peer) {
        peer.send_text("hello");
        peer.next();
    });
    WsConnectOptions trusted;
    trusted.ca_file = ca_file;
    auto client = WsClient::connect("wss://localhost:" + port() + "/ws", {}, trusted);
    ASSERT_TRUE(client.has_value()) << client.error().description;
    client->set_read_timeout(std::chrono::seconds(20));
    const WsMessage message = client->read();
    EXPECT_EQ(message.kind, WsMessage::Kind::Text);
    EXPECT_EQ(message.data, "hello");
    client->close();

    const auto system_store = WsClient::connect("wss://localhost:" + port() + "/ws", {});
    ASSERT_FALSE(system_store.has_value());
    EXPECT_THAT(system_store.error().description, HasSubstr("TLS handshake"));

    // A trusted certificate for another name is refused.
    const fake::TestCertificate other = fake::TestCertificate::generate("DNS:other.example");
    fake::Server other_server{other};
    other_server.on_websocket("/ws", [](fake::WsPeer& peer) { peer.next(); });
    WsConnectOptions trusts_other;
    trusts_other.ca_file = other.write_ca_file();
    const auto wrong_name = WsClient::connect(
        "wss://localhost:" + std::to_string(other_server.port()) + "/ws", {}, trusts_other);
    // Removed at once, because TearDown only knows the fixture's own CA file.
    std::filesystem::remove(*trusts_other.ca_file);
    ASSERT_FALSE(wrong_name.has_value());
    EXPECT_THAT(wrong_name.error().description, HasSubstr("TLS handshake"));
    // No request reached the server: the refusal came during the TLS handshake.
    EXPECT_TRUE(other_server.requests().empty());
}

// From TLS to plain text is another server, even on the same host and port:
// neither the HTTP agent nor the WebSocket handshake goes there.
TEST_F(TlsTest, RedirectFromTlsToPlainIsRefused) {
    fake::Server plain;
    plain.on("GET", "/x", fake::Reply::with(200, "plain"));
    plain.on_websocket("/ws", [](fake::WsPeer& peer) { peer.next(); });
    const std::string plain_url = "http://localhost:" + std::to_string(plain.port());
    server.on("GET", "/to-plain", fake::Reply::with(307, "", {{"Location", plain_url + "/x"}}));
    server.on("GET", "/ws-to-plain", fake::Reply::with(302, "", {{"Location", plain_url + "/ws"}}));
    // Same host and port as the TLS server but with the ws scheme; it is still refused, since the
    // scheme is part of what names the server.
    server.on("GET", "/same-port-plain",
              fake::Reply::with(302, "", {{"Location", "ws://localhost:" + port() + "/ws"}}));

    const auto reply =
        agent(ca_file).get("https://localhost:" + port() + "/to-plain", {{"Cookie", "SESSION=s1"}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().description,
              "Redirect to " + plain_url + "/x refused: not the configured server");

    WsConnectOptions trusted;
    trusted.ca_file = ca_file;
    for (const char* path : {"/ws-to-plain", "/same-port-plain"}) {
        const auto client = WsClient::connect("wss://localhost:" + port() + path,
                                              {{"Cookie", "SESSION=s1"}}, trusted);
        ASSERT_FALSE(client.has_value()) << path;
        EXPECT_EQ(client.error().stage, WsError::Stage::Connect);
        EXPECT_THAT(client.error().description,
                    ::testing::EndsWith(" refused: not the configured server"));
    }
    // Neither the plain server nor the TLS server's /ws route got a request, so each refusal came
    // before any connection to its target.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(server.requests_to("/ws").size(), 0u);
}

}  // namespace
}  // namespace ostrelin::net
