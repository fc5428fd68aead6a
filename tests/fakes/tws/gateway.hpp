#pragma once
// A fake TWS / IB Gateway on 127.0.0.1: accepts API connections and lets a
// test or a script read what the client sends, frame by frame, and answer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelin::fake {

using Fields = std::vector<std::string>;
using std::chrono::milliseconds;

inline constexpr milliseconds kWait{10000};

// Length-prefixed, NUL-terminated fields, as the protocol frames them.
std::string frame(const Fields& fields);

class GatewayConnection {
public:
    explicit GatewayConnection(int fd) : fd_(fd) {}
    GatewayConnection(GatewayConnection&& other) noexcept;
    GatewayConnection& operator=(GatewayConnection&& other) noexcept;
    ~GatewayConnection();

    // "API\0" then the framed version range; the range text, or nullopt on a
    // bad greeting, close or timeout.
    std::optional<std::string> read_greeting(milliseconds timeout = kWait);
    // The next frame's fields; nullopt on close or timeout.
    std::optional<Fields> read_frame(milliseconds timeout = kWait);
    // The peer closed the connection (EOF) within the timeout; data is discarded.
    bool wait_closed(milliseconds timeout = kWait);

    bool send(const Fields& fields) { return send_raw(frame(fields)); }
    bool send_raw(std::string_view bytes);
    void close();

    // Greeting, server version and time, startApi, then managedAccounts and
    // nextValidId. The startApi fields, or nullopt when the client misbehaved.
    std::optional<Fields> accept_api(int version, const std::vector<std::string>& accounts,
                                     int next_order_id);

private:
    bool fill(std::size_t count, milliseconds timeout);

    int fd_ = -1;
    std::string buffer_;
};

class FakeGateway {
public:
    // Listens on 127.0.0.1; port 0 picks a free one.
    explicit FakeGateway(int port = 0);
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;
    ~FakeGateway();

    bool listening() const { return fd_ >= 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::optional<GatewayConnection> accept(milliseconds timeout = kWait);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace ostrelin::fake
