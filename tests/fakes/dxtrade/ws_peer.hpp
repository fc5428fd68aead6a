#pragma once
// The server side of one WebSocket connection of the fake server, driven by a
// test's script on the connection's own thread.

#include <optional>
#include <string>
#include <string_view>

namespace ostrelin::fake {

struct WsEvent {
    enum class Kind { Text, Binary, Ping, Pong, Close };
    Kind kind;
    std::string data;
};

class WsPeer {
public:
    virtual ~WsPeer() = default;

    virtual bool send_text(std::string_view text) = 0;
    virtual bool send_binary(std::string_view bytes) = 0;
    virtual bool ping(std::string_view payload) = 0;
    // Sends a Close frame (normal closure) and waits for the client's answer.
    virtual bool close() = 0;
    // Shuts the TCP connection down without a Close frame.
    virtual void drop() = 0;
    // Sends a Close frame and keeps the TCP connection open, reading nothing
    // of the client's answer, until the client ends the connection.
    virtual void close_and_hold() = 0;

    // The next thing the client sent: control frames in the order seen, then
    // messages; a Close from the client ends the connection. Nothing once the
    // connection is gone.
    virtual std::optional<WsEvent> next() = 0;
};

}  // namespace ostrelin::fake
