// The bytes a DXtrade server sends after the WebSocket handshake, through the
// client's frame handling and the session code that reads them: the first
// byte sends the frames to the connect's replay (even) or straight to the
// stream reader (odd), and whatever the replay leaves goes to the reader.
// A loopback server answers the handshake, writes the bytes and hangs up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "dxtrade/detail/stream_thread.hpp"
#include "dxtrade/detail/ws_connect.hpp"
#include "log_sink.hpp"
#include "state.hpp"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

class DiscardSink final : public ostrelin::LogSink {
public:
    void write_line(std::string_view) override {}
};

struct Listener {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
};

Listener& listener() {
    static auto* const instance = new Listener;
    return *instance;
}

// One connection: the handshake, the raw bytes, then the end of what the
// server writes; reads (and drops) what the client sends until it hangs up.
void serve(std::string_view bytes) {
    boost::system::error_code ec;
    websocket::stream<tcp::socket> ws(listener().ioc);
    listener().acceptor.accept(ws.next_layer(), ec);
    if (ec) return;
    ws.accept(ec);
    if (ec) return;
    asio::write(ws.next_layer(), asio::buffer(bytes.data(), bytes.size()), ec);
    ws.next_layer().shutdown(tcp::socket::shutdown_send, ec);
    char sink[4096];
    while (!ec) ws.next_layer().read_some(asio::buffer(sink), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace ostrelin;
    using namespace std::chrono_literals;
    const bool to_replay = (data[0] & 1) == 0;
    const std::string_view frames(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::thread server(serve, frames);
    static DiscardSink log;
    dxtrade::DxTiming timing;
    if (!to_replay) timing.first_window = 0ms;
    const std::string base_url =
        "http://127.0.0.1:" + std::to_string(listener().acceptor.local_endpoint().port());
    auto connection = dxtrade::connect_ws(base_url, "", timing, log);
    if (connection) {
        auto [sender, receiver] = make_channel<BrokerUpdate>();
        dxtrade::dx_ws_reader_thread({std::move(connection->socket), std::move(sender),
                                      std::nullopt, &log, std::move(connection->frames)});
        State& state = connection->state;
        while (auto update = receiver.recv_for(0ms)) state.apply(std::move(*update));
    }
    server.join();
    return 0;
}
