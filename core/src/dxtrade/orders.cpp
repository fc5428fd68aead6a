// Order placement with its buying-power pre-check, cancels and position closes.

#include <fmt/format.h>

#include "dxtrade/detail/request_id.hpp"
#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/order_payload.hpp"
#include "net/url.hpp"
#include "util/outside_text.hpp"
#include "util/utf8.hpp"

namespace ostrelin::dxtrade {

namespace {

// The pre-check's figures, or its first 500 characters when it has none.
std::string pre_check_line(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        const auto bp = json.find("resultingBP");
        if (bp != json.end() && bp->is_number()) {
            const auto effect = json.find("estimatedBPEffect");
            const double estimated =
                effect != json.end() && effect->is_number() ? effect->get<double>() : 0.0;
            bool pdt = false;
            if (const auto metrics = json.find("metrics");
                metrics != json.end() && metrics->is_object())
                if (const auto flag = metrics->find("potentialDayTrader");
                    flag != metrics->end() && flag->is_boolean())
                    pdt = flag->get<bool>();
            return fmt::format(
                "[order] pre-check: resultingBP={:.2f}, estimatedBPEffect={:.4f}, PDT={}\n",
                bp->get<double>(), estimated, pdt);
        }
    }
    return fmt::format("[order] pre-check response: {}\n", outside_text(utf8_prefix(body, 500)));
}

}  // namespace

Result<std::string> DxTradeBroker::place_order(const OrderRequest& order) {
    const std::string request_id =
        fmt::format("gwt-uid-{}-{}", request_number(random_uuid()), session_.tracking_id);
    const WireOrder wire{order.symbol,
                         std::string(to_text(order.side)),
                         std::string(to_text(order.type)),
                         order.quantity,
                         order.limit_price,
                         order.stop_price,
                         std::string(to_text(order.time_in_force)),
                         order.position_effect,
                         order.instrument_id};
    const std::string payload = order_payload(wire, order.account_id, request_id, order_route_);
    const net::Headers headers = request_headers();
    log_.write_line(fmt::format("[order] payload: {}\n", outside_json(payload)));

    const std::string pre_check_url = session_.base_url + "/api/prospectiveMetrics/orders/single";
    log_.write_line(fmt::format("[order] POST {} (pre-check)\n", pre_check_url));
    const auto pre_check =
        agent_.send(net::Method::Post, pre_check_url, headers, net::Body::json(payload));
    if (pre_check) log_.write_line(pre_check_line(pre_check->text().value_or("")));
    else
        log_.write_line(fmt::format("[order] pre-check failed (continuing): {}\n",
                                    outside_body(pre_check.error().description)));

    const std::string order_url = session_.base_url + "/api/orders/single";
    log_.write_line(fmt::format("[order] POST {} (order)\n", order_url));
    return reply_text(agent_.send(net::Method::Post, order_url, headers, net::Body::json(payload)));
}

Result<std::string> DxTradeBroker::cancel_order(std::string_view account_id,
                                                std::string_view order_id) {
    const std::string path = fmt::format("/api/orders/cancel?accountId={}&orderChainId={}",
                                         net::percent_encode_component(account_id),
                                         net::percent_encode_component(order_id));
    return reply_text(send(net::Method::Delete, path, std::nullopt));
}

Result<std::string> DxTradeBroker::close_position(std::string_view account_id,
                                                  std::string_view position_code,
                                                  std::string_view symbol) {
    std::optional<std::string> account;
    if (!account_id.empty()) account = std::string(account_id);
    const std::string request_id =
        fmt::format("gwt-uid-{}-{}", request_number(random_uuid()), uuid_text(random_uuid()));
    return reply_text(send(net::Method::Post, "/api/positions/close",
                           close_position_payload(account, position_code, symbol, request_id)));
}

}  // namespace ostrelin::dxtrade
