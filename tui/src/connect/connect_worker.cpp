#include "connect/connect_worker.hpp"

#include <exception>
#include <thread>

#include <fmt/format.h>

#include "connect/detail/broker_connect.hpp"
#include "debug/debug_sink.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

Connectors default_connectors() { return {connect_dxtrade, connect_ibkr}; }

void connect_worker(Sender<ConnectResult> tx, const Config& config, const Connectors& connectors) {
    const ConnectFn& connect =
        config.broker.broker_type == BrokerType::Ibkr ? connectors.ibkr : connectors.dxtrade;
    try {
        tx.send(connect(config));
    } catch (const std::exception& e) {
        // The worker ends without a result; the run loop shows "Connection thread died".
        write_debug_sink(fmt::format("connect worker failed: {}\n", outside_body(e.what())));
    } catch (...) {
        write_debug_sink("connect worker failed\n");
    }
}

void spawn_connect_worker(Sender<ConnectResult> tx, Config config, Connectors connectors) {
    std::thread(connect_worker, std::move(tx), std::move(config), std::move(connectors)).detach();
}

}  // namespace ostrelin::tui
