/*
 * Runs one broker connect on its own thread and sends its single result down a channel.
 * spawn_connect_worker moves the sender, a copy of the configuration and the connectors into the
 * thread together with a stop token, so ConnectWorker::stop can cut the connect short. Exceptions
 * are caught inside the thread and reach only the debug log.
 */
#include "connect/connect_worker.hpp"

#include <exception>

#include <fmt/format.h>

#include "connect/detail/broker_connect.hpp"
#include "debug/debug_sink.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

Connectors default_connectors() { return {connect_dxtrade, connect_ibkr}; }

void connect_worker(Sender<ConnectResult> tx, const Config& config, const Connectors& connectors,
                    std::stop_token stop) {
    // Any broker type other than Ibkr picks the DXtrade connector.
    const ConnectFn& connect =
        config.broker.broker_type == BrokerType::Ibkr ? connectors.ibkr : connectors.dxtrade;
    try {
        tx.send(connect(config, std::move(stop)));
    } catch (const std::exception& e) {
        // The worker ends without a result; the run loop shows "Connection thread died".
        write_debug_sink(fmt::format("connect worker failed: {}\n", outside_body(e.what())));
    } catch (...) {
        write_debug_sink("connect worker failed\n");
    }
}

Result<ConnectWorker> spawn_connect_worker(Sender<ConnectResult> tx, Config config,
                                           Connectors connectors) {
    std::stop_source stop;
    auto thread =
        JoinHandle::spawn([tx = std::move(tx), config = std::move(config),
                           connectors = std::move(connectors), token = stop.get_token()]() mutable {
            connect_worker(std::move(tx), config, connectors, std::move(token));
        });
    // When no thread starts, the spawn error is passed on and the stop source is dropped with it.
    if (!thread) return fail(thread.error());
    return ConnectWorker{std::move(stop), std::move(*thread)};
}

}  // namespace ostrelin::tui
