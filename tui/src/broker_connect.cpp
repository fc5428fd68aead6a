/*
 * Forwards both connect calls to the DXtrade and IBKR connect functions, with the configuration
 * unchanged.
 */
#include "broker_connect.hpp"

#include "dxtrade/connect.hpp"
#include "ibkr/connect.hpp"

namespace ostrelin::tui {

Result<Connected> connect_dxtrade(const Config& config) { return dxtrade::connect_dxtrade(config); }

Result<Connected> connect_ibkr(const Config& config) { return ibkr::connect_ibkr(config); }

}  // namespace ostrelin::tui
