#include "dxtrade/order_payload.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "json/value_text.hpp"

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
    if (q != 0 && std::isfinite(q) && q == std::trunc(q)) {
        constexpr double kLimit = 9223372036854775808.0;  // 2^63
        if (q >= kLimit) return std::numeric_limits<std::int64_t>::max();
        if (q < -kLimit) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(q);
    }
    return q;
}

// Written straight as text, keys in the ascending order the JSON writer gives
// them: the payload is on the hotkey's path to its first byte. Each value
// still goes through the JSON writer, so the text is the writer's.
std::string order_payload(const WireOrder& order, std::string_view account_id,
                          std::string_view request_id,
                          const std::optional<std::string>& order_route) {
    const auto value = [](const nlohmann::json& v) { return json::compact_json_text(v); };
    const auto text = [&](std::string_view t) { return value(std::string(t)); };
    const bool has_limit = order.order_type == "LIMIT" || order.order_type == "STOP_LIMIT";
    const bool has_stop = order.order_type == "STOP_MARKET" || order.order_type == "STOP_LIMIT";
    std::optional<std::int64_t> instrument_id;
    if (order.instrument_id) instrument_id = parse_instrument_id(*order.instrument_id);

    std::string out;
    out.reserve(512);
    out += R"({"accountId":)";
    out += text(account_id);
    if (order_route) {
        out += R"(,"additionalParameters":{"DXBRO_ROUTING":)";
        out += text(*order_route);
        out += '}';
    }
    out += R"(,"legs":[{)";
    if (instrument_id) {
        out += R"("instrumentId":)";
        out += std::to_string(*instrument_id);
        out += ',';
    }
    out += R"("positionEffect":)";
    out += text(order.position_effect.value_or("OPENING"));
    out += R"(,"ratioQuantity":1,"symbol":)";
    out += text(order.symbol);
    out += "}]";
    if (has_limit && order.limit_price) {
        out += R"(,"limitPrice":)";
        out += value(*order.limit_price);
    }
    out += R"(,"orderSide":)";
    out += text(order.side);
    out += R"(,"orderType":)";
    out += text(order.order_type);
    out += R"(,"quantity":)";
    out += value(signed_quantity(order.side, order.quantity));
    out += R"(,"requestId":)";
    out += text(request_id);
    if (has_stop && order.stop_price) {
        out += R"(,"stopPrice":)";
        out += value(*order.stop_price);
    }
    out += R"(,"timeInForce":)";
    out += text(order.time_in_force);
    out += '}';
    return out;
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
