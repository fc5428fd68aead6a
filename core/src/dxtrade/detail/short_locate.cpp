// Short locates: issue, accept, decline. Unlike the other REST calls they merge
// the server's cookies, trace every step to the debug log and turn a refusal
// inside a success reply into an error.

#include "dxtrade/detail/short_locate.hpp"

#include <fmt/format.h>

#include <functional>

#include "debug_log.hpp"
#include "dxtrade/dxtrade_broker.hpp"
#include "net/url.hpp"
#include "util/outside_text.hpp"
#include "util/utf8.hpp"

namespace ostrelin::dxtrade {

// verb picks the log wording and the issue-only lines; subject feeds broker_rejection_text for
// error replies; refusal builds the error for a FAILED or ERROR status inside a success reply.
struct DxTradeBroker::ShortLocateTexts {
    std::string_view verb;
    std::string subject;
    std::function<std::string(std::string_view reason)> refusal;
};

namespace {

// nullopt when the key is missing or its value is not a string.
std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string short_locate_http_outcome(const net::Failure& failure, SharedCookieJar& cookies,
                                      LogSink& log) {
    if (!failure.response) {
        write_debug_line(log, fmt::format("[sls] Non-HTTP error (connection/timeout): {}",
                                          outside_body(failure.description)));
        // With no HTTP reply the body is empty; it does not parse as an object, so the caller
        // falls back to its generic failure text.
        return "";
    }
    const net::Response& response = *failure.response;
    {
        // The jar is a shared one, so merging holds its mutex.
        std::lock_guard lock(cookies.mutex);
        merge_set_cookies(cookies.jar, response, log);
    }
    // A body that cannot be read as text is treated as empty.
    std::string body = response.text().value_or("");
    write_debug_line(log, fmt::format("[sls] HTTP {} response body: {}", response.status(),
                                      outside_text(utf8_prefix(body, 500))));
    return body;
}

std::optional<std::string> broker_rejection_text(std::string_view body, std::string_view subject) {
    // Parsing does not throw; bad JSON gives a discarded value, which is not an object.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto reason = string_member(json, "message");
    // An empty "message" falls back to "error". Example: {"message":"","error":"none left"} with
    // subject "Short locate for X" gives "REJECTED: Short locate for X rejected by broker (none
    // left)".
    if (!reason || reason->empty()) reason = string_member(json, "error");
    if (!reason || reason->empty()) return std::nullopt;
    return fmt::format("REJECTED: {} rejected by broker ({})", subject, *reason);
}

// An error reply is reported as the broker's own reason when its JSON has one, else as a generic
// failure. A success reply still fails when its JSON status is FAILED or ERROR; in both cases the
// reply's cookies are merged first.
Result<void> DxTradeBroker::short_locate(const ShortLocateTexts& texts, const std::string& url) {
    write_debug_line(log_, fmt::format("[sls] POST {} ({})", url, texts.verb));
    {
        std::lock_guard lock(cookies_->mutex);
        // The cookie names about to be sent are logged under the jar's lock.
        log_cookie_keys(cookies_->jar, log_);
    }
    const auto reply = agent_.send(net::Method::Post, url, request_headers());
    if (!reply) {
        const std::string& description = reply.error().description;
        const std::string body = short_locate_http_outcome(reply.error(), *cookies_, log_);
        write_debug_line(
            log_, fmt::format("[sls] {} FAILED: {} body={}", texts.verb, outside_body(description),
                              outside_text(utf8_prefix(body, 500))));
        // A reason found in the error body takes precedence over the transport description.
        if (auto rejection = broker_rejection_text(body, texts.subject))
            return fail(Error::http(std::move(*rejection)));
        return fail(
            Error::http(fmt::format("Short locate {} failed: {}", texts.verb, description)));
    }

    {
        std::lock_guard lock(cookies_->mutex);
        // A success reply's cookies are merged too, under the same lock.
        merge_set_cookies(cookies_->jar, *reply, log_);
    }
    const bool issue = texts.verb == "issue";
    if (const auto set_cookies = reply->header_values("Set-Cookie").size();
        issue && set_cookies > 0)
        write_debug_line(
            log_, fmt::format("[sls] issue Set-Cookie received: {} cookies updated", set_cookies));
    const std::string body = reply->text().value_or("");
    write_debug_line(log_, fmt::format("[sls] {} response ({}): {}", texts.verb, reply->status(),
                                       outside_text(utf8_prefix(body, 500))));

    const auto json = nlohmann::json::parse(body, nullptr, false);
    // A success body that is not a JSON object counts as success.
    if (!json.is_object()) return {};
    const auto status = string_member(json, "status");
    // A missing status compares unequal to both strings, so it also counts as success.
    if (status != "FAILED" && status != "ERROR") return {};
    const std::string reason = string_member(json, "message").value_or("unknown error");
    if (issue)
        write_debug_line(log_,
                         fmt::format("[sls] issue REJECTED by server: {}", outside_text(reason)));
    return fail(Error::http(texts.refusal(reason)));
}

Result<void> DxTradeBroker::request_short_locate(std::string_view symbol, std::int64_t quantity) {
    // With no current account the accountId parameter is empty.
    const std::string account = current_account_id().value_or("");
    const std::string url = fmt::format(
        "{}/api/shortlocate/issue?accountId={}&symbol={}&quantity={}", session_.base_url,
        net::percent_encode_component(account), net::percent_encode_component(symbol), quantity);
    // The refusal lambda holds its own copy of the symbol, not the view.
    const std::string sym(symbol);
    // The refusal text matches what broker_rejection_text builds for this subject, so a refusal
    // reads the same whether it came in a success reply or an error reply.
    return short_locate({"issue", fmt::format("Short locate for {}", symbol),
                         [sym](std::string_view reason) {
                             return fmt::format(
                                 "REJECTED: Short locate for {} rejected by broker ({})", sym,
                                 reason);
                         }},
                        url);
}

Result<void> DxTradeBroker::accept_short_locate(std::string_view locate_order_id) {
    const std::string account = current_account_id().value_or("");
    const std::string url = fmt::format(
        "{}/api/shortlocate/accept?accountId={}&shortLocateOrderId={}", session_.base_url,
        net::percent_encode_component(account), net::percent_encode_component(locate_order_id));
    // Unlike issue, a refusal inside a success reply reads differently from the "REJECTED: …" form
    // built from an error reply.
    return short_locate({"accept", fmt::format("Short locate accept ({})", locate_order_id),
                         [](std::string_view reason) {
                             return fmt::format("Short locate accept rejected: {}", reason);
                         }},
                        url);
}

Result<void> DxTradeBroker::decline_short_locate(std::string_view locate_id) {
    const std::string account = current_account_id().value_or("");
    // Decline names its id parameter locateId, where accept uses shortLocateOrderId.
    const std::string url = fmt::format("{}/api/shortlocate/decline?accountId={}&locateId={}",
                                        session_.base_url, net::percent_encode_component(account),
                                        net::percent_encode_component(locate_id));
    return short_locate({"decline", fmt::format("Short locate decline ({})", locate_id),
                         [](std::string_view reason) {
                             return fmt::format("Short locate decline rejected: {}", reason);
                         }},
                        url);
}

}  // namespace ostrelin::dxtrade
