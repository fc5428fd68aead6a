#pragma once
// A built-in demo session: a paper account with positions, an open order,
// account summary rows and PnL, and status pushes for the orders it receives.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/tws/frames.hpp"
#include "fakes/tws/gateway.hpp"

namespace ostrelin::fake {

inline constexpr const char* kDemoAccount = "DU1234567";

struct DemoOptions {
    // Answers only this many position requests, then never again (a gateway
    // gone silent); nullopt answers every one.
    std::optional<int> answered_positions;
    // Orders of another client and two entered in TWS (id 0) are open too;
    // the other client's order has the id the connecting client gets first.
    bool foreign_orders = false;
    // Orders for this symbol are refused with error 201.
    std::string reject_symbol;
    // TWS has lost its link to IB when the client connects (1100 during the
    // API start).
    bool link_lost_at_connect = false;
    // Stops answering, and sending anything, this long after the connect.
    std::optional<std::chrono::milliseconds> mute_after;
};

inline constexpr int kDemoFirstOrderId = 1000;

class DemoSession {
public:
    // `client_id`: the connecting client's, whose orders the resting one is.
    DemoSession(int version, int client_id, DemoOptions options = {});

    // The frames answering one request of the client (often none).
    std::vector<Fields> respond(const Fields& request);

private:
    std::vector<Fields> place(const Fields& request);
    std::vector<Fields> cancel(int order_id);

    int version_;
    int client_id_;
    DemoOptions options_;
    int position_requests_ = 0;
    int next_exec_ = 1;
    std::map<int, StockOrder> orders_;
};

// Handshake, then answers the client until it leaves.
void serve_demo(GatewayConnection& connection, int version, DemoOptions options = {});

}  // namespace ostrelin::fake
