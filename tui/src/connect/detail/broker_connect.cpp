#include "connect/detail/broker_connect.hpp"

#include "debug/stream_log.hpp"
#include "dxtrade/connect.hpp"
#include "ibkr/connect.hpp"
#include "log_sink.hpp"

namespace ostrelin::tui {

// Both write to standard error; while the screen is up that is held until
// the terminal is given back. The DXtrade stream's lines go to the debug log too.
Result<Connected> connect_dxtrade(const Config& config, const std::stop_token& stop) {
    return dxtrade::connect_dxtrade(config, dxtrade::DxTiming{}.capped_for_tests(), stream_log(),
                                    stop);
}

Result<Connected> connect_ibkr(const Config& config, const std::stop_token& stop) {
    return ibkr::connect_ibkr(config, stderr_sink(), ibkr::IbkrTiming{}.capped_for_tests(), stop);
}

}  // namespace ostrelin::tui
