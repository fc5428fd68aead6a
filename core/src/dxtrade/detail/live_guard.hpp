#pragma once
// The last checks of the DXtrade connect: no live account unless allowed, and
// a default STOCK order route stored for the account.

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "dxtrade/connect_timing.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "error.hpp"
#include "net/http.hpp"
#include "net/ws.hpp"
#include "state.hpp"

namespace ostrelin::dxtrade {

// Error::LiveAccountGuard unless allow_live or the account that orders will
// name is a paper account. Its paper flag comes from the state's current
// account, else from its account list; an account the state does not know,
// or none at all ("unknown"), has no flag and is refused.
Result<void> check_live_account_guard(bool allow_live, const State& state,
                                      const std::optional<std::string>& order_account);

// The SAVE_USER_SETTINGS message: compact JSON, keys sorted at every level.
std::string user_settings_message(const std::map<std::string, std::string>& settings);

// One text message on the socket, without length prefix or tracking id.
Result<void> write_user_settings(net::WsClient& socket,
                                 const std::map<std::string, std::string>& settings);

// Everything the route write needs from the connect sequence.
struct RouteWriteSession {
    net::Agent& agent;
    std::string_view base_url;
    std::string_view csrf_token;
    const CookieJar& jar;
    LogSink& log = stderr_sink();
    // Ends the pause after the socket write early.
    std::stop_token stop = {};
};

// The order route to attach to orders. When the current account's settings
// hold no default STOCK route, the target's route (or "SMART") is written over
// the socket, else by REST; a failed REST write is only a WARNING line.
std::optional<std::string> ensure_default_stock_route(const State& state,
                                                      const std::optional<std::string>& target,
                                                      net::WsClient& socket,
                                                      const RouteWriteSession& session,
                                                      const DxTiming& timing = {});

}  // namespace ostrelin::dxtrade
