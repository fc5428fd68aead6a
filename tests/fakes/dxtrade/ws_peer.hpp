#pragma once
// The server side of one WebSocket connection of the fake server, driven by a
// test's script on the connection's own thread.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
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
    using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket&>;

    explicit WsPeer(Stream& stream);

    bool send_text(std::string_view text);
    bool send_binary(std::string_view bytes);
    bool ping(std::string_view payload);
    // Sends a Close frame (normal closure) and waits for the client's answer.
    bool close();
    // Shuts the TCP connection down without a Close frame.
    void drop();

    // The next thing the client sent: control frames in the order seen, then
    // messages; a Close from the client ends the connection. Nothing once the
    // connection is gone.
    std::optional<WsEvent> next();

private:
    Stream& stream_;
    std::deque<WsEvent> control_;
    bool close_seen_ = false;
};

}  // namespace ostrelin::fake
