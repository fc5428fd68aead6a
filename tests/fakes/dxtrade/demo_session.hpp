#pragma once
// The scripted session of the fake-dxtrade executable: a paper account with
// metrics, two positions and a few orders, quotes that tick, and every order
// received pushed back as WORKING (or, given a reject reason, rejected with
// it in a trade-log MESSAGE), and each position closed taken out of the
// positions pushed next. With more than three `orders` the replay goes on
// with a busy day's filled and cancelled orders up to that many. The peer's
// odd ways are options: a REJECTED order reply, one that never ends, odd
// Set-Cookie lines, redirects to another server.
//
// Besides the tests, the benches run it through fake-dxtrade's options.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/dxtrade/session.hpp"

namespace ostrelin::fake {

inline constexpr std::string_view kDemoAccount = "DEMO1";

struct DemoOptions {
    std::chrono::milliseconds tick{1000};
    std::optional<std::string> reject_reason;
    // Orders in the first replay.
    int orders = 3;
    // The busy day's orders all on AAPL.
    bool one_symbol = false;
    // The replay's orders in one ORDERS message instead of messages of 50.
    bool one_message = false;
    // The order reply itself says REJECTED with this reason.
    std::optional<std::string> reject_reply;
    // The order reply sends its headers and never ends.
    bool stall_order = false;
    // The login reply sets cookies no request may carry (a bare CR, a control
    // byte, bytes beyond ASCII, an empty name) beside its own.
    bool odd_cookies = false;
    // Path to URL: every request to the path gets a 307 to the URL (the
    // connector path too, instead of its WebSocket).
    std::vector<std::pair<std::string, std::string>> redirects;
    // How long after its reply a new order's update goes out.
    std::chrono::milliseconds order_push_delay{0};
    // The order reply names the new order's id ({"orderId":"ORD-100",...}).
    bool order_id_in_reply = false;
    // Orders of a busy day pushed in one ORDERS message each time the order
    // history is asked for (the r key); none when 0.
    int history_orders = 0;
    // The day's orders beyond the first three in one ORDERS message pushed on
    // the live stream 5 s after the replay, instead of in the replay.
    bool live_message = false;
    // The replay's first ORDERS message and each order pushed back also hold
    // two orders, and its POSITIONS one position, that cannot be read (a
    // status of the wrong type, a number no double holds).
    bool bad_elements = false;
    // Replay messages longer than this go out as two WebSocket messages, cut
    // at this byte (moved back to the start of a character).
    std::optional<std::size_t> split_at;
};

void install_demo_session(DxTradeSession& session, const DemoOptions& options = {});

// The ORDERS frame of the n-th new working AAPL order of the session, timed now.
std::string arriving_order_frame(int n);

}  // namespace ostrelin::fake
