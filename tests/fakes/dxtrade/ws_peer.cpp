/*
 * Implements WsPeer over a Beast WebSocket stream borrowed from the caller. The control callback,
 * which Beast runs during reads, queues pings and pongs in control_ and notes a Close in
 * close_seen_. next hands out queued control events before reading again, so they come out in the
 * order seen, ahead of the message whose read brought them in.
 */
#include "fakes/dxtrade/ws_peer.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>

namespace ostrelin::fake {

namespace websocket = boost::beast::websocket;

WsPeer::WsPeer(Stream& stream) : stream_(stream) {
    stream_.control_callback([this](websocket::frame_type kind, boost::beast::string_view payload) {
        const auto k = kind == websocket::frame_type::ping   ? WsEvent::Kind::Ping
                       : kind == websocket::frame_type::pong ? WsEvent::Kind::Pong
                                                             : WsEvent::Kind::Close;
        if (k == WsEvent::Kind::Close) close_seen_ = true;
        else control_.push_back({k, std::string(payload)});
    });
}

bool WsPeer::send_text(std::string_view text) {
    boost::system::error_code ec;
    // Text or binary mode stays set on the stream, so each send sets it before writing.
    stream_.text(true);
    stream_.write(boost::asio::buffer(text.data(), text.size()), ec);
    return !ec;
}

bool WsPeer::send_binary(std::string_view bytes) {
    boost::system::error_code ec;
    stream_.binary(true);
    stream_.write(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

bool WsPeer::ping(std::string_view payload) {
    boost::system::error_code ec;
    stream_.ping(websocket::ping_data(payload.data(), payload.size()), ec);
    return !ec;
}

bool WsPeer::close() {
    boost::system::error_code ec;
    stream_.close(websocket::close_code::normal, ec);
    return !ec;
}

void WsPeer::drop() {
    boost::system::error_code ec;
    // Shuts down the socket beneath the WebSocket layer, so no Close frame is sent; errors are
    // ignored.
    stream_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
}

std::optional<WsEvent> WsPeer::next() {
    if (!control_.empty()) {
        WsEvent event = std::move(control_.front());
        control_.pop_front();
        return event;
    }
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    stream_.read(buffer, ec);
    // The recursive call returns the queued control event from the branch at the top.
    if (ec && !control_.empty()) return next();
    // A client that drops the socket right after its Close makes the teardown
    // fail; the Close still arrived.
    if (ec == websocket::error::closed || (ec && close_seen_)) return WsEvent{WsEvent::Kind::Close, {}};
    if (ec) return std::nullopt;
    WsEvent message{stream_.got_text() ? WsEvent::Kind::Text : WsEvent::Kind::Binary,
                    boost::beast::buffers_to_string(buffer.data())};
    // Control frames that arrived while this message was read come out first; the message waits
    // behind them in control_.
    if (!control_.empty()) {
        control_.push_back(std::move(message));
        return next();
    }
    return message;
}

}  // namespace ostrelin::fake
