#pragma once
// The account-switch request, shared by the connect sequence and the broker.

#include <optional>
#include <string>
#include <string_view>

#include "dxtrade/cookie_jar.hpp"
#include "error.hpp"
#include "log_sink.hpp"
#include "net/http.hpp"

namespace ostrelin::dxtrade {

// The server's error status for a switch, and its body as text.
struct SwitchRefusal {
    int status;
    std::string body;
};

// POSTs the switch with the account-switch headers and merges the reply's
// cookies, an error reply's too. An error status is the refusal (also
// reported on the log); a transport failure is the error. The caller
// holds the jar's lock or owns the jar.
Result<std::optional<SwitchRefusal>> request_account_switch(
    net::Agent& agent, std::string_view base_url, std::string_view csrf_token,
    std::string_view account_id, CookieJar& jar, LogSink& log = stderr_sink());

// Error::Http "switch to account {} refused with HTTP {}: {}".
Error switch_refused(std::string_view account_id, const SwitchRefusal& refusal);

// The request as one result: a refusal is an Http error naming the account,
// so the account that orders name never moves to one the server refused.
Result<void> switch_account(net::Agent& agent, std::string_view base_url,
                            std::string_view csrf_token, std::string_view account_id,
                            CookieJar& jar, LogSink& log = stderr_sink());

}  // namespace ostrelin::dxtrade
