#pragma once
// The two broker sign-ins the connect worker runs.

#include "broker.hpp"
#include "config/config.hpp"
#include "error.hpp"

namespace ostrelin::tui {

Result<Connected> connect_dxtrade(const Config& config);
Result<Connected> connect_ibkr(const Config& config);

}  // namespace ostrelin::tui
