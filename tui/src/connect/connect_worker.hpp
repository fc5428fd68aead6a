#pragma once
// The connect worker: one thread per connect, one result on its channel.

#include <chrono>
#include <functional>
#include <stop_token>

#include "broker.hpp"
#include "config/config.hpp"
#include "error.hpp"
#include "join_handle.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

// What the worker sends: Connected, or the Error of the connect.
using ConnectResult = Result<Connected>;
// A connect ends its waits at once and fails when the stop is requested.
using ConnectFn = std::function<Result<Connected>(const Config&, std::stop_token)>;

struct Connectors {
    ConnectFn dxtrade;
    ConnectFn ibkr;
};

// connect_dxtrade and connect_ibkr of broker_connect.hpp.
Connectors default_connectors();

// The worker's body: runs the connect of config.broker.broker_type and sends
// its result; a result nobody receives any more is dropped.
void connect_worker(Sender<ConnectResult> tx, const Config& config, const Connectors& connectors,
                    std::stop_token stop);

// A started worker. Disconnect and quit tell it to stop, so that it holds no
// socket and no wait past them; join_all_threads sees it at quit.
class ConnectWorker {
public:
    ConnectWorker() = default;
    ConnectWorker(std::stop_source stop, JoinHandle thread)
        : stop_(std::move(stop)), thread_(std::move(thread)) {}

    void stop() { stop_.request_stop(); }
    bool join_for(std::chrono::milliseconds bound) const { return thread_.join_for(bound); }

private:
    std::stop_source stop_{std::nostopstate};
    JoinHandle thread_;
};

// Starts connect_worker on a new thread; the error, when none can be
// started, is "could not start a thread: {the system's reason}".
Result<ConnectWorker> spawn_connect_worker(Sender<ConnectResult> tx, Config config,
                                           Connectors connectors);

}  // namespace ostrelin::tui
