#pragma once
// The DXtrade WebSocket: the Atmosphere connector request with the session's
// cookies, and the replay of the first pushed messages into a fresh State.

#include <optional>
#include <string>
#include <string_view>

#include "dxtrade/connect_timing.hpp"
#include "dxtrade/detail/transport.hpp"
#include "dxtrade/stream/frames.hpp"
#include "error.hpp"
#include "net/ws.hpp"
#include "state.hpp"

namespace ostrelin::dxtrade {

struct WsConnection {
    State state;
    // The Atmosphere tracking id seen during the replay, or empty.
    std::string tracking_id;
    net::WsClient socket;
    // Reads the replay's messages and then the stream's: a message split
    // across the two goes on being joined.
    WsFrameReader frames{net::kMessageLimit};
    // The replay's last notice (a POSITIONS list read in part), dropped by a
    // later POSITIONS: what the status must say once connected.
    std::optional<std::string> notice;
};

// Applies an event of the replay (or of the drain after a switch) to the
// state, keeping its notice.
void apply_replayed_event(WsConnection& conn, DxWsEvent event);

// "https://" → "wss://", then "http://" → "ws://", everywhere in the text.
std::string ws_base_url(std::string_view base_url);
// The connector URL with the Atmosphere query and tracking id "0".
std::string connector_url(std::string_view base_url);
// After the first "://" (or the whole text) up to the next "/".
std::string ws_host_value(std::string_view base_url);

// Error::WebSocket with the client's description.
Error from_ws_error(const net::WsError& error);

void set_ws_read_timeout(net::WsClient& socket, std::chrono::nanoseconds timeout);

// Opens the socket and replays: the first window ends at the first message
// holding ACCOUNTS, the second gathers what follows it; no read waits past the
// end of its window. Read errors, Close, a message over the limit and silence
// end the replay without an error; so does a stop, which the socket keeps
// watching afterwards.
// The state's lines and the replay's rejections go to `log`.
Result<WsConnection> connect_ws(std::string_view base_url, std::string_view cookie_header,
                                const DxTiming& timing = {}, LogSink& log = stderr_sink(),
                                const DxTransport& transport = {});

}  // namespace ostrelin::dxtrade
