#include "dxtrade/order_payload.hpp"

#include <charconv>
#include <cmath>

#include "json/value_text.hpp"
#include "util/saturating.hpp"

namespace ostrelin::dxtrade {

std::optional<std::int64_t> parse_instrument_id(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

nlohmann::json signed_quantity(std::string_view side, double quantity) {
    const double q = side == "SELL" ? -std::fabs(quantity) : std::fabs(quantity);
    if (q != 0 && std::isfinite(q) && q == std::trunc(q)) return saturating_int64(q);
    return q;
}

std::string order_payload(const WireOrder& order, std::string_view account_id,
                          std::string_view request_id,
                          const std::optional<std::string>& order_route) {
    nlohmann::json leg = nlohmann::json::object();
    leg["positionEffect"] = order.position_effect.value_or("OPENING");
    leg["ratioQuantity"] = 1;
    leg["symbol"] = order.symbol;
    if (order.instrument_id)
        if (const auto id = parse_instrument_id(*order.instrument_id)) leg["instrumentId"] = *id;

    nlohmann::json body = nlohmann::json::object();
    body["accountId"] = std::string(account_id);
    if (order_route) body["additionalParameters"] = {{"DXBRO_ROUTING", *order_route}};
    body["legs"] = nlohmann::json::array({std::move(leg)});
    const bool has_limit = order.order_type == "LIMIT" || order.order_type == "STOP_LIMIT";
    const bool has_stop = order.order_type == "STOP_MARKET" || order.order_type == "STOP_LIMIT";
    if (has_limit && order.limit_price) body["limitPrice"] = *order.limit_price;
    body["orderSide"] = order.side;
    body["orderType"] = order.order_type;
    body["quantity"] = signed_quantity(order.side, order.quantity);
    body["requestId"] = std::string(request_id);
    if (has_stop && order.stop_price) body["stopPrice"] = *order.stop_price;
    body["timeInForce"] = order.time_in_force;
    return json::compact_json_text(body);
}

std::string close_position_payload(const std::optional<std::string>& account_id,
                                   std::string_view position_code, std::string_view symbol,
                                   std::string_view request_id) {
    nlohmann::json key = nlohmann::json::object();
    if (account_id) key["accountId"] = *account_id;
    key["positionCode"] = std::string(position_code);
    key["symbol"] = std::string(symbol);
    return json::compact_json_text(
        {{"positionKey", std::move(key)}, {"requestId", std::string(request_id)}});
}

}  // namespace ostrelin::dxtrade
