#include "broker_connect.hpp"

#include "ibkr/connect.hpp"

namespace ostrelin::tui {

Result<Connected> connect_dxtrade(const Config&) {
    return fail(Error::config("DXtrade connect is not available in this build"));
}

Result<Connected> connect_ibkr(const Config& config) { return ibkr::connect_ibkr(config); }

}  // namespace ostrelin::tui
