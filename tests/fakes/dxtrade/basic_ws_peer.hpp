/*
 * Adapts a Beast WebSocket stream, plain or TLS, to the WsPeer interface. Writes, ping and close
 * are blocking calls that report success as a bool. A control callback installed at construction
 * queues pings and pongs and notes a Close, and next() hands out queued control events before the
 * data message they arrived ahead of, keeping arrival order. The peer holds only a reference, so
 * the stream must outlive it.
 */
#pragma once
// WsPeer over a Beast WebSocket stream, plain or TLS.

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

#include "fakes/dxtrade/ws_peer.hpp"

namespace ostrelin::fake {

template <class Stream>
class BasicWsPeer final : public WsPeer {
public:
    explicit BasicWsPeer(Stream& stream) : stream_(stream) {
        namespace websocket = boost::beast::websocket;
        // Beast runs this during a read; read itself returns only data messages, so control frames
        // met on the way are kept here for next().
        stream_.control_callback(
            [this](websocket::frame_type kind, boost::beast::string_view payload) {
                if (kind == websocket::frame_type::close) close_seen_ = true;
                else
                    control_.push_back({kind == websocket::frame_type::ping ? WsEvent::Kind::Ping
                                                                            : WsEvent::Kind::Pong,
                                        std::string(payload)});
            });
    }

    // Both sends set the stream's text or binary mode on every call, since that mode stays on the
    // stream between writes.
    bool send_text(std::string_view text) override { return write(text, true); }
    bool send_binary(std::string_view bytes) override { return write(bytes, false); }

    bool ping(std::string_view payload) override {
        boost::system::error_code ec;
        stream_.ping(boost::beast::websocket::ping_data(payload.data(), payload.size()), ec);
        return !ec;
    }

    bool close() override {
        boost::system::error_code ec;
        stream_.close(boost::beast::websocket::close_code::normal, ec);
        return !ec;
    }

    // Shuts the TCP socket both ways without any WebSocket Close; get_lowest_layer reaches the
    // socket under TLS as well.
    void drop() override {
        boost::system::error_code ec;
        boost::beast::get_lowest_layer(stream_).shutdown(
            boost::asio::ip::tcp::socket::shutdown_both, ec);
    }

    void close_and_hold() override {
        // Written past Beast, which would wait for the answer and end TCP.
        static constexpr unsigned char kClose[] = {0x88, 0x02, 0x03, 0xE8};
        boost::system::error_code ec;
        boost::asio::write(stream_.next_layer(), boost::asio::buffer(kClose), ec);
        // Reads and discards whatever the client sends until a read fails, so the connection stays
        // up until the client ends it.
        char sink[4096];
        while (!ec) stream_.next_layer().read_some(boost::asio::buffer(sink), ec);
    }

    std::optional<WsEvent> next() override {
        if (!control_.empty()) return pop();
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        // Blocks until a whole data message arrives or the read fails.
        stream_.read(buffer, ec);
        // Control events queued before the failure are still handed out first, one per call.
        if (ec && !control_.empty()) return pop();
        // A client that drops the socket right after its Close makes the
        // teardown fail; the Close still arrived.
        if (ec == boost::beast::websocket::error::closed || (ec && close_seen_))
            return WsEvent{WsEvent::Kind::Close, {}};
        // Any other failure ends the event stream with nullopt.
        if (ec) return std::nullopt;
        WsEvent message{stream_.got_text() ? WsEvent::Kind::Text : WsEvent::Kind::Binary,
                        boost::beast::buffers_to_string(buffer.data())};
        // Control frames that came in during this read arrived before the message, so the message
        // joins the queue behind them and the oldest event is returned.
        if (control_.empty()) return message;
        control_.push_back(std::move(message));
        return pop();
    }

private:
    bool write(std::string_view data, bool text) {
        boost::system::error_code ec;
        stream_.text(text);
        stream_.write(boost::asio::buffer(data.data(), data.size()), ec);
        return !ec;
    }

    WsEvent pop() {
        WsEvent event = std::move(control_.front());
        control_.pop_front();
        return event;
    }

    Stream& stream_;
    std::deque<WsEvent> control_;
    // Set by the callback when a Close arrives, so a later failed read still reports Close.
    bool close_seen_ = false;
};

}  // namespace ostrelin::fake
