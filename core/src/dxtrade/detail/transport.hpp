#pragma once
// What every step of one DXtrade connect shares beside its timings: the stop
// that ends the connect early, and the CA bundle a test's TLS server needs.

#include <optional>
#include <stop_token>
#include <string>

#include "net/ws.hpp"

namespace ostrelin::dxtrade {

struct DxTransport {
    std::stop_token stop;
    std::optional<std::string> ca_file;

    net::WsConnectOptions ws_options() const {
        net::WsConnectOptions options;
        options.stop = stop;
        options.ca_file = ca_file;
        return options;
    }
};

}  // namespace ostrelin::dxtrade
