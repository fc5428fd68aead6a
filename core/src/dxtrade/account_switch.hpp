#pragma once
// The account-switch request, shared by the connect sequence and the broker.

#include <string_view>

#include "dxtrade/cookie_jar.hpp"
#include "error.hpp"
#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

// POSTs the switch with the account-switch headers and merges the reply's
// cookies. An error status is only reported on the log and counts as
// success; a transport failure is the error. The caller holds the jar's lock
// or owns the jar.
Result<void> switch_account(net::Agent& agent, std::string_view base_url, std::string_view csrf_token,
                            std::string_view account_id, CookieJar& jar, LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
