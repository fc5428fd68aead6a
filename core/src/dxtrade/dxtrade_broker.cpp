/*
 * Builds the broker from its parts and holds the shared helpers its REST calls use.
 * request_headers refreshes the fixed header set with the jar's current cookies.
 * current_account_id copies the account id, and send joins the base URL and a path. The cookie jar
 * and the account id are each read under their own mutex.
 */
#include "dxtrade/dxtrade_broker.hpp"

#include "dxtrade/detail/request_id.hpp"
#include "dxtrade/detail/stream_control.hpp"

namespace ostrelin::dxtrade {

DxTradeBroker::DxTradeBroker(DxTradeBrokerParts parts)
    : session_{std::move(parts.base_url), std::move(parts.csrf_token),
               std::move(parts.tracking_id)},
      headers_(common_headers(session_, "")),
      next_request_number_(request_number(random_uuid())),
      agent_(std::move(parts.agent)),
      cookies_(std::move(parts.cookies)),
      account_id_(std::move(parts.account_id)),
      allow_live_(parts.allow_live),
      log_(*parts.log),
      stream_(std::move(parts.stream)),
      paper_flags_(std::move(parts.paper_flags)) {}

void DxTradeBroker::disconnect() {
    if (stream_) stream_->stop_and_join();
}

const net::Headers& DxTradeBroker::request_headers() {
    std::lock_guard lock(cookies_->mutex);
    // This relies on Cookie being the last entry, which common_headers guarantees; only that value
    // is rewritten.
    headers_.back().second = cookie_header(cookies_->jar);
    return headers_;
}

std::optional<std::string> DxTradeBroker::current_account_id() {
    std::lock_guard lock(account_id_->mutex);
    return account_id_->id;
}

net::HttpResult DxTradeBroker::send(net::Method method, const std::string& path,
                                    const std::optional<std::string>& json_body) {
    const net::Headers& headers = request_headers();
    std::optional<net::Body> body;
    if (json_body) body = net::Body::json(*json_body);
    // The headers reference is used at once, before a later request_headers call could rewrite its
    // Cookie entry.
    return agent_.send(method, session_.base_url + path, headers, body);
}

Result<std::string> reply_text(const net::HttpResult& reply) {
    if (!reply) return fail(reply.error().to_error());
    return reply->text();
}

}  // namespace ostrelin::dxtrade
