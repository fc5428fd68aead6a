/*
 * Posts the account switch with its CSRF and cookie headers and merges the cookies of every reply
 * that has a response. An HTTP refusal comes back as a SwitchRefusal value, distinct from a
 * transport error. switch_account turns a refusal into an error, and the broker's method records
 * the new account only after a success.
 */
#include "dxtrade/detail/account_switch.hpp"

#include <fmt/format.h>

#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/headers.hpp"
#include "net/url.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

// The account id is percent-encoded so that it cannot break the query string.
std::string switch_url(std::string_view base_url, std::string_view account_id) {
    return fmt::format("{}/api/accounts/switch?accountId={}", base_url,
                       net::percent_encode_component(account_id));
}

}  // namespace

Result<std::optional<SwitchRefusal>> request_account_switch(net::Agent& agent,
                                                            std::string_view base_url,
                                                            std::string_view csrf_token,
                                                            std::string_view account_id,
                                                            CookieJar& jar, LogSink& log) {
    const auto reply = agent.send(net::Method::Post, switch_url(base_url, account_id),
                                  account_switch_headers(base_url, csrf_token, cookie_header(jar)));
    // A successful reply means the switch was accepted; nullopt says nothing was refused.
    if (reply) {
        merge_set_cookies(jar, *reply, log);
        return std::nullopt;
    }
    const net::Failure& failure = reply.error();
    // Without a response there is no status to report, so the transport description becomes the
    // error.
    if (!failure.response) return fail(Error::http(failure.description));
    const net::Response& response = *failure.response;
    // Cookies of the error reply are merged as well, so the jar stays in step with the server.
    merge_set_cookies(jar, response, log);
    // The id and body are passed through outside_text and outside_body before they reach the log;
    // a body that cannot be read shows as empty.
    log.write_line(fmt::format("[auth] switch_account got {} for account {}: {}\n",
                               response.status(), outside_text(account_id),
                               outside_body(response.text().value_or(""))));
    return SwitchRefusal{response.status(), response.text().value_or("")};
}

Error switch_refused(std::string_view account_id, const SwitchRefusal& refusal) {
    return Error::http(fmt::format("switch to account {} refused with HTTP {}: {}", account_id,
                                   refusal.status, outside_body(refusal.body)));
}

Result<void> switch_account(net::Agent& agent, std::string_view base_url,
                            std::string_view csrf_token, std::string_view account_id,
                            CookieJar& jar, LogSink& log) {
    const auto refusal = request_account_switch(agent, base_url, csrf_token, account_id, jar, log);
    if (!refusal) return fail(refusal.error());
    // A refusal becomes an Error::http naming the account, the status and the body.
    if (const auto& refused = *refusal) return fail(switch_refused(account_id, *refused));
    return {};
}

// The cookie lock is released before the account lock is taken, so the two are never held
// together; the id changes only after a successful switch.
Result<void> DxTradeBroker::switch_account(std::string_view account_id) {
    {
        std::lock_guard lock(cookies_->mutex);
        if (auto result = dxtrade::switch_account(agent_, session_.base_url, session_.csrf_token,
                                                  account_id, cookies_->jar, log_);
            !result)
            return result;
    }
    std::lock_guard lock(account_id_->mutex);
    account_id_->id = std::string(account_id);
    return {};
}

}  // namespace ostrelin::dxtrade
