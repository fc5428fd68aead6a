#pragma once
// Step of the DXtrade connect that makes the server's current account the
// configured one (or selects the current one again), replacing the WebSocket
// when the account really changes.

#include <optional>
#include <string>
#include <string_view>

#include "dxtrade/connect_timing.hpp"
#include "dxtrade/cookie_jar.hpp"
#include "dxtrade/detail/ws_connect.hpp"
#include "error.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

// The switch request, a settle sleep, a drain of the old socket into its
// state, and when the account changes a second WebSocket whose replay replaces
// the state (short-locate lists learned before carried over when it brings
// none). A switch to another account that the server refuses ends the
// connect; refusing the account that is already current does not. Progress
// goes to `log` as "[connect] " lines.
Result<WsConnection> switch_account_at_connect(net::Agent& agent, std::string_view base_url,
                                               std::string_view csrf_token, CookieJar& jar,
                                               const std::optional<std::string>& configured_account,
                                               WsConnection connection, const DxTiming& timing = {},
                                               LogSink& log = stderr_sink(),
                                               const DxTransport& transport = {});

}  // namespace ostrelin::dxtrade
