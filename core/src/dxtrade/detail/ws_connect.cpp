/*
 * Opens the DXtrade WebSocket and replays the server's first pushed messages into a fresh State
 * before the connection is handed on. connect_ws builds the upgrade headers and refuses any with
 * control characters. It then connects through the client and runs replay_window up to the first
 * ACCOUNTS message. Only if that message came does it run a second window for what follows. Each
 * text message goes through the connection's frame reader, and apply_replayed_event expands its
 * events into state updates while tracking the notice. Afterwards the read timeout is reset to the
 * per-read value, which the last window may have shortened.
 */
#include "dxtrade/detail/ws_connect.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"

namespace ostrelin::dxtrade {

namespace {

using Clock = std::chrono::steady_clock;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A value the HTTP request type would refuse: line breaks and other controls.
bool is_header_safe(std::string_view value) {
    // Refuses bytes 0x00–0x1F except tab, and DEL; bytes 0x80 and above pass, since each char is
    // compared as unsigned.
    return std::ranges::none_of(
        value, [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// True when any event of one frame is ACCOUNTS; the first replay window ends on it.
bool has_accounts(const std::vector<DxWsEvent>& events) {
    return std::ranges::any_of(
        events, [](const DxWsEvent& e) { return std::holds_alternative<dx_event::Accounts>(e); });
}

// Why a replay window ended; only Accounts makes connect_ws open the second window.
enum class WindowEnd { Accounts, Elapsed, Closed };

// The outcome of one replayed message; OverLimit ends the replay as a closed socket does.
enum class Replayed { Applied, Accounts, OverLimit };

// Applies one text message of the replay.
Replayed apply_replayed(WsConnection& conn, const std::string& text, bool first) {
    // The read logs through conn.state.log, so that pointer must be set before the first replay
    // read, as connect_ws does.
    WsFrame frame = conn.frames.read(text, system_utc_clock(), *conn.state.log);
    if (frame.tracking_id && (first || conn.tracking_id.empty()))
        conn.tracking_id = std::move(*frame.tracking_id);
    // Checked before the loop below, because applying moves each event out of the frame.
    const bool accounts = has_accounts(frame.events);
    for (DxWsEvent& event : frame.events) apply_replayed_event(conn, std::move(event));
    // An over-limit frame's events are still applied before the replay ends.
    if (frame.over_limit) return Replayed::OverLimit;
    return accounts ? Replayed::Accounts : Replayed::Applied;
}

// Reads until the deadline passes, each read waiting no longer than the time
// left. In the first window a tracking id always replaces the one held and
// ACCOUNTS ends the window; in the second a tracking id is taken only while
// none is held.
WindowEnd replay_window(WsConnection& conn, Clock::time_point deadline, bool first,
                        const DxTiming& timing) {
    // The clock is read again after each message, so a steady flow of messages cannot hold the
    // loop past the deadline by more than one read.
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // For example, with a 200 ms per-read timeout and 50 ms left in the window, this read
        // waits at most 50 ms.
        set_ws_read_timeout(conn.socket,
                            std::min<Clock::duration>(timing.replay_read_timeout, deadline - now));
        net::WsMessage message = conn.socket.read();
        switch (message.kind) {
            case net::WsMessage::Kind::Text:
                // In the second window an ACCOUNTS message is applied like any other, and the
                // window runs on.
                switch (apply_replayed(conn, message.data, first)) {
                    case Replayed::OverLimit: return WindowEnd::Closed;
                    case Replayed::Accounts:
                        if (first) return WindowEnd::Accounts;
                        break;
                    case Replayed::Applied: break;
                }
                break;
            // The stream thread finds the end at its first read.
            case net::WsMessage::Kind::Close:
            case net::WsMessage::Kind::Stopped:
            case net::WsMessage::Kind::TooLarge:
            case net::WsMessage::Kind::Error: return WindowEnd::Closed;
            case net::WsMessage::Kind::Binary:
            case net::WsMessage::Kind::Ping:
            case net::WsMessage::Kind::Pong:
            // A timeout only loops back so the deadline check decides; binary and control frames
            // are skipped unread.
            case net::WsMessage::Kind::TimedOut: break;
        }
    }
    // Also returned with no read at all when the deadline has already passed on entry.
    return WindowEnd::Elapsed;
}

}  // namespace

// Order within one expansion matters: a Positions update clears the held notice and a Notice
// update sets it, so whichever comes last decides. Every update still reaches the state.
void apply_replayed_event(WsConnection& conn, DxWsEvent event) {
    for (BrokerUpdate& update : expand_dx_event(std::move(event))) {
        if (std::holds_alternative<update::Positions>(update)) conn.notice.reset();
        if (const auto* notice = std::get_if<update::Notice>(&update)) conn.notice = notice->text;
        conn.state.apply(std::move(update));
    }
}

std::string ws_base_url(std::string_view base_url) {
    return replace_all(replace_all(std::string(base_url), "https://", "wss://"), "http://",
                       "ws://");
}

std::string connector_url(std::string_view base_url) {
    // The tracking id in the URL is always "0"; the id kept afterwards is whichever one
    // apply_replayed reads from the frames into conn.tracking_id.
    return fmt::format(
        "{}/client/connector?X-Atmosphere-tracking-id={}&X-Atmosphere-Framework=2.3.2-javascript"
        "&X-Atmosphere-Transport=websocket&X-Atmosphere-TrackMessageSize=true"
        "&Content-Type=text%2Fx-gwt-rpc%3B+charset%3DUTF-8&X-atmo-protocol=true"
        "&sessionState=dx-new&guest-mode=false",
        ws_base_url(base_url), "0");
}

std::string ws_host_value(std::string_view base_url) {
    const std::size_t scheme_end = base_url.find("://");
    const std::string_view rest =
        scheme_end == std::string_view::npos ? base_url : base_url.substr(scheme_end + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

// Only the description is carried over; the stage is dropped.
Error from_ws_error(const net::WsError& error) { return Error::websocket(error.description); }

void set_ws_read_timeout(net::WsClient& socket, std::chrono::nanoseconds timeout) {
    socket.set_read_timeout(timeout);
}

Result<WsConnection> connect_ws(std::string_view base_url, std::string_view cookie_header,
                                const DxTiming& timing, LogSink& log,
                                const DxTransport& transport) {
    const net::Headers headers = {
        {"Host", ws_host_value(base_url)},
        {"Cookie", std::string(cookie_header)},
        {"Origin", std::string(base_url)},
        {"Connection", "Upgrade"},
        {"Upgrade", "websocket"},
        {"Sec-WebSocket-Version", "13"},
        // The client puts a fresh random key in this slot.
        {"Sec-WebSocket-Key", ""},
    };
    // The check runs before any network I/O. The error names the header but not its value, since
    // the Cookie value holds the session's cookies.
    for (const auto& [name, value] : headers)
        if (!is_header_safe(value))
            return fail(Error::websocket(
                fmt::format("Failed to build WS request: invalid value of header {}", name)));

    auto socket = net::WsClient::connect(connector_url(base_url), headers, transport.ws_options());
    if (!socket) {
        // A failure at the Request stage gets the same prefix as the check above; any other stage
        // passes the client's description through unchanged.
        if (socket.error().stage == net::WsError::Stage::Request)
            return fail(
                Error::websocket("Failed to build WS request: " + socket.error().description));
        return fail(from_ws_error(socket.error()));
    }

    // The state and tracking id start empty. The log pointer is set before any replay read,
    // because the frame reader and the state write to it.
    WsConnection conn{State{}, std::string(), std::move(*socket)};
    conn.state.log = &log;
    // A first window that ends Closed or Elapsed skips the second window and still returns the
    // connection, with no error.
    if (replay_window(conn, Clock::now() + timing.first_window, true, timing) ==
        WindowEnd::Accounts)
        replay_window(conn, Clock::now() + timing.second_window, false, timing);
    // Restores the full per-read timeout, which replay_window may have left at a shorter
    // remainder.
    set_ws_read_timeout(conn.socket, timing.replay_read_timeout);
    return conn;
}

}  // namespace ostrelin::dxtrade
