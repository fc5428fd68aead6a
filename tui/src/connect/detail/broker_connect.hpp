#pragma once
// The two broker sign-ins the connect worker runs.

#include <stop_token>

#include "broker.hpp"
#include "config/config.hpp"
#include "error.hpp"

namespace ostrelin::tui {

Result<Connected> connect_dxtrade(const Config& config, const std::stop_token& stop);
Result<Connected> connect_ibkr(const Config& config, const std::stop_token& stop);

}  // namespace ostrelin::tui
