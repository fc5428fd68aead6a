#pragma once
// A built-in demo session: a paper account with positions, an open order,
// account summary rows and PnL, and status pushes for the orders it receives.

#include <map>
#include <optional>
#include <vector>

#include "fakes/tws/frames.hpp"
#include "fakes/tws/gateway.hpp"

namespace ostrelin::fake {

inline constexpr const char* kDemoAccount = "DU1234567";

struct DemoOptions {
    // Answers only this many position requests, then never again (a gateway
    // gone silent); nullopt answers every one.
    std::optional<int> answered_positions;
};

class DemoSession {
public:
    explicit DemoSession(int version, DemoOptions options = {});

    // The frames answering one request of the client (often none).
    std::vector<Fields> respond(const Fields& request);

private:
    std::vector<Fields> place(const Fields& request);
    std::vector<Fields> cancel(int order_id);

    int version_;
    DemoOptions options_;
    int position_requests_ = 0;
    int next_exec_ = 1;
    std::map<int, StockOrder> orders_;
};

// Handshake, then answers the client until it leaves.
void serve_demo(GatewayConnection& connection, int version, DemoOptions options = {});

}  // namespace ostrelin::fake
