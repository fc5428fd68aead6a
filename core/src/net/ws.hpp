#pragma once
// WebSocket client over Boost.Beast with read time-outs. Beast's synchronous
// reads cannot time out, so each connection owns an io_context, keeps one
// async_read outstanding and runs the context for at most the read time-out.
// A read that times out stays pending and delivers its message to a later
// read(): a frame is never abandoned halfway.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace ostrelin::net {

struct WsError {
    enum class Stage {
        Request,  // the handshake request could not be built (bad URL or header)
        Connect,  // resolving, TCP, TLS, the handshake, redirects
        Io,       // a write on an open connection
    };
    Stage stage;
    std::string description;
};

// The longest message read. The limit of the messages of the WebSocket and
// of what the reader above it joins from several.
inline constexpr std::size_t kMessageLimit = 64 * 1024 * 1024;

struct WsMessage {
    // Stopped: a quit or the client's stop ended the wait; the read stays
    // pending as after a time-out. TooLarge: a message over the limit came;
    // the rest of it is not read and every later read says so again.
    enum class Kind { Text, Binary, Ping, Pong, Close, TimedOut, Stopped, TooLarge, Error };
    Kind kind;
    // Text or binary payload, ping/pong payload, close reason, or error text.
    std::string data;
};

struct WsConnectOptions {
    // Bound on resolving, TCP connect, TLS and the WebSocket handshake together.
    std::chrono::milliseconds handshake_timeout{30'000};
    int max_redirects = 3;
    // Bound on one write (a dead peer whose window stays shut).
    std::chrono::milliseconds write_timeout{30'000};
    // The longest message read (tests give a short one).
    std::size_t message_limit = kMessageLimit;
    // A CA bundle to trust instead of the system store (tests with their own CA).
    std::optional<std::string> ca_file;
    // Ends the connect steps, and later every wait of the client, once it is
    // requested (as does a quit request); stop_on replaces it.
    std::stop_token stop;
};

// Not thread-safe: one connection serves one thread at a time.
class WsClient {
public:
    // Opens "ws://" or "wss://" url. headers go on the handshake request in the
    // caller's order (Host included); Connection, Upgrade,
    // Sec-WebSocket-Version and Sec-WebSocket-Key keep the values the handshake
    // needs (the key is fresh random bytes per connect) and are placed where
    // the caller put them. A 3xx answer with a Location on the same scheme,
    // host and port (an http(s) Location read as ws(s)) is followed, at most
    // max_redirects times, with the Host header set to the new authority; one
    // to any other server is refused before a byte goes to it, with "Redirect
    // to {url} refused: not the configured server".
    static std::expected<WsClient, WsError> connect(std::string_view url, const Headers& headers,
                                                    const WsConnectOptions& options = {});

    WsClient(WsClient&&) noexcept;
    WsClient& operator=(WsClient&&) noexcept;
    ~WsClient();

    // The next message, or TimedOut after the read time-out with the read left
    // pending. Pings are answered by the client itself and also reported. A
    // Close from the server is reported as soon as it arrives: the client
    // answers it and drops the connection without waiting for the TCP end.
    // A message's text is handed over, not copied; nothing of a big message
    // stays held once it is read. With nothing arriving the wait wakes about
    // once a second; a stop or a quit request wakes it at once.
    WsMessage read();
    void set_read_timeout(std::chrono::nanoseconds timeout);
    // The stop that ends reads and writes from now on. Requesting it from
    // another thread wakes a read that is waiting at once.
    void stop_on(std::stop_token stop);

    std::expected<void, WsError> send_text(std::string_view text);
    std::expected<void, WsError> send_pong(std::string_view payload);
    // Sends a Close frame without code or reason, as far as the socket takes
    // it at once: it waits neither for room to write nor for the answer.
    void close();

private:
    struct Impl;
    explicit WsClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostrelin::net
