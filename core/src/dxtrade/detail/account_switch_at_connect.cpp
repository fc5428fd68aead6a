/*
 * Runs the account-switch step of the connect on a WebSocket that is already open. It picks the
 * target (the configured account, else the current one), posts the switch and waits a settle time.
 * It then drains what the server pushed into the old connection's state. When the account really
 * changes, it replaces the socket with a fresh connect_ws and carries over the short-locate lists
 * if the new replay brings none. The connection comes in by value and goes out as the result, so
 * the caller always gets back either the same connection or its replacement.
 */
#include "dxtrade/detail/account_switch_at_connect.hpp"

#include <fmt/format.h>

#include "dxtrade/detail/account_switch.hpp"
#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "net/stop.hpp"
#include "util/debug_form.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

using Clock = std::chrono::steady_clock;

// Logs the sizes of the two short-locate lists; the four checkpoints show whether those lists
// survived the drain and the socket swap.
void write_counts(LogSink& log, std::string_view label, const State& state) {
    log.write_line(fmt::format("[connect] {}: {} destinations, {} requests\n", label,
                               state.short_locate_destinations.size(),
                               state.short_locate_requests.size()));
}

// Whatever the server pushed after the switch goes into the old state; a Close,
// a broken connection or a stop ends the drain early.
void drain(WsConnection& connection, const DxTiming& timing) {
    // A short read time-out makes every silent read return, so the loop rechecks the deadline
    // instead of blocking past it.
    set_ws_read_timeout(connection.socket, timing.drain_read_timeout);
    const auto deadline = Clock::now() + timing.post_switch_drain;
    while (Clock::now() < deadline) {
        net::WsMessage message = connection.socket.read();
        if (message.kind == net::WsMessage::Kind::Close ||
            message.kind == net::WsMessage::Kind::Stopped ||
            message.kind == net::WsMessage::Kind::TooLarge ||
            message.kind == net::WsMessage::Kind::Error)
            break;
        // TimedOut, Ping, Pong and Binary messages are skipped and only rechecked against the
        // deadline.
        if (message.kind != net::WsMessage::Kind::Text) continue;
        WsFrame frame =
            connection.frames.read(message.data, system_utc_clock(), *connection.state.log);
        for (DxWsEvent& event : frame.events) apply_replayed_event(connection, std::move(event));
        // The frame's events are already applied before an over-limit frame ends the drain.
        if (frame.over_limit) break;
    }
    // Puts back the replay read time-out on every way out of the loop, because the caller may keep
    // reading this connection.
    set_ws_read_timeout(connection.socket, timing.replay_read_timeout);
}

}  // namespace

Result<WsConnection> switch_account_at_connect(net::Agent& agent, std::string_view base_url,
                                               std::string_view csrf_token, CookieJar& jar,
                                               const std::optional<std::string>& configured_account,
                                               WsConnection connection, const DxTiming& timing,
                                               LogSink& log, const DxTransport& transport) {
    const std::optional<std::string> current = connection.state.current_account_id();
    const std::optional<std::string> target = configured_account ? configured_account : current;
    // With no configured account and no current one, no switch request is sent at all.
    if (!target) return connection;

    // An unknown current account counts as a change. Example: current "A", configured "B" gives
    // true; nothing configured with current "A" gives target "A" and false, and the request is
    // still sent to reselect it.
    const bool needs_new_ws = !current || *current != *target;
    log.write_line(fmt::format("[connect] Account switch: target={}, current={}, needs_new_ws={}\n",
                               outside_text(*target), debug_form(current), needs_new_ws));
    write_counts(log, "Pre-drain short locate", connection.state);

    const auto refusal = request_account_switch(agent, base_url, csrf_token, *target, jar, log);
    if (!refusal) return fail(refusal.error());
    // Orders will name the target: a refused change of account must not go on
    // under the old one.
    if (const std::optional<SwitchRefusal>& reason = *refusal; reason && needs_new_ws)
        return fail(switch_refused(*target, *reason));
    // A stop during the settle sleep returns the connection as it stands, with no drain and no new
    // socket.
    if (!net::sleep_unless_stopped(timing.switch_settle, transport.stop)) return connection;
    drain(connection, timing);
    write_counts(log, "Post-drain short locate", connection.state);

    if (needs_new_ws) {
        // The lists are copied now because the old connection, and its state, is destroyed before
        // the new socket opens.
        std::vector<std::string> saved_destinations = connection.state.short_locate_destinations;
        std::vector<ShortLocateRequest> saved_requests = connection.state.short_locate_requests;
        log.write_line(fmt::format("[connect] Saved {} destinations and {} locates before new WS\n",
                                   saved_destinations.size(), saved_requests.size()));
        connection.socket.close();
        {
            // The old socket goes before the second one opens.
            const WsConnection old = std::move(connection);
        }
        // The cookie header is built after the switch reply's cookies were merged into the jar, so
        // the new socket opens with them.
        auto second = connect_ws(base_url, cookie_header(jar), timing, log, transport);
        if (!second) return fail(second.error());
        connection = std::move(*second);
        write_counts(log, "New WS handshake", connection.state);
        State& state = connection.state;
        // Lists the new replay brought win; the saved ones fill only a list that came back empty.
        if (state.short_locate_destinations.empty())
            state.short_locate_destinations = std::move(saved_destinations);
        if (state.short_locate_requests.empty())
            state.short_locate_requests = std::move(saved_requests);
    }
    write_counts(log, "Final short locate", connection.state);
    return connection;
}

}  // namespace ostrelin::dxtrade
