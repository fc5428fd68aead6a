#pragma once
// The connect worker: one detached thread per connect, one result on its channel.

#include <functional>

#include "broker.hpp"
#include "config/config.hpp"
#include "error.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

// What the worker sends: Connected, or the Error of the connect.
using ConnectResult = Result<Connected>;
using ConnectFn = std::function<Result<Connected>(const Config&)>;

struct Connectors {
    ConnectFn dxtrade;
    ConnectFn ibkr;
};

// connect_dxtrade and connect_ibkr of broker_connect.hpp.
Connectors default_connectors();

// The worker's body: runs the connect of config.broker.broker_type and sends
// its result; a result nobody receives any more is dropped.
void connect_worker(Sender<ConnectResult> tx, const Config& config, const Connectors& connectors);

// Starts connect_worker on a new detached thread. Throws std::system_error
// when no thread can be started.
void spawn_connect_worker(Sender<ConnectResult> tx, Config config, Connectors connectors);

}  // namespace ostrelin::tui
