#pragma once
// The scripted session of the fake-dxtrade executable: a paper account with
// metrics, two positions and a few orders, quotes that tick, and every order
// received pushed back as WORKING (or, given a reject reason, rejected with
// it in a trade-log MESSAGE), and each position closed taken out of the
// positions pushed next. With more than three `orders` the replay goes on
// with a busy day's filled and cancelled orders up to that many.
//
// Besides the tests, the benches run it through fake-dxtrade's options.

#include <chrono>
#include <optional>
#include <string>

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
