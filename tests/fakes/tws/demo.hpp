#pragma once
// A built-in demo session: a paper account with positions, an open order,
// account summary rows and PnL, and status pushes for the orders it receives.

#include <map>
#include <vector>

#include "fakes/tws/frames.hpp"
#include "fakes/tws/gateway.hpp"

namespace ostrelin::fake {

inline constexpr const char* kDemoAccount = "DU1234567";

class DemoSession {
public:
    explicit DemoSession(int version);

    // The frames answering one request of the client (often none).
    std::vector<Fields> respond(const Fields& request);

private:
    std::vector<Fields> place(const Fields& request);
    std::vector<Fields> cancel(int order_id);

    int version_;
    int next_exec_ = 1;
    std::map<int, StockOrder> orders_;
};

// Handshake, then answers the client until it leaves.
void serve_demo(GatewayConnection& connection, int version);

}  // namespace ostrelin::fake
