/*
 * Writes the JSON bodies of order placement and position close. order_payload appends keys by hand
 * in ascending order, using append_json_string for strings and json_float_text for prices. The
 * quantity and the whole close body go through nlohmann::json and compact_json_text instead.
 * parse_instrument_id and signed_quantity decide whether the instrument id and the quantity are
 * written as integers.
 */
#include "dxtrade/order_payload.hpp"

#include <charconv>
#include <cmath>

#include "json/value_text.hpp"
#include "util/json_string.hpp"
#include "util/number_text.hpp"
#include "util/saturating.hpp"

namespace ostrelin::dxtrade {

std::optional<std::int64_t> parse_instrument_id(std::string_view text) {
    // A leading "+" is stripped because from_chars refuses it, and "+-5" is then refused. For
    // example, "+42" gives 42, "-7" gives -7, and "4x" gives none.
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
    // The sign comes from the side alone, not from the input: SELL with 3 gives -3, and BUY with
    // -3 gives 3. Any side other than "SELL" is positive.
    const double q = side == "SELL" ? -std::fabs(quantity) : std::fabs(quantity);
    // For example, 3.0 becomes the integer 3 and 2.5 stays the float 2.5. Zero, NaN and infinities
    // also stay floats, so SELL with 0 gives -0.0.
    if (q != 0 && std::isfinite(q) && q == std::trunc(q)) return saturating_int64(q);
    return q;
}

// Written straight as text, keys in the ascending order the JSON writer gives
// them: the payload is on the hotkey's path to its first byte. Strings and
// numbers are written as the writer writes them.
std::string order_payload(const WireOrder& order, std::string_view account_id,
                          std::string_view request_id,
                          const std::optional<std::string>& order_route) {
    // Price keys are written only for order types that carry them, so a limit price on a MARKET
    // order is dropped.
    const bool has_limit = order.order_type == "LIMIT" || order.order_type == "STOP_LIMIT";
    const bool has_stop = order.order_type == "STOP_MARKET" || order.order_type == "STOP_LIMIT";
    std::optional<std::int64_t> instrument_id;
    // An id that does not parse as an integer leaves the instrumentId key out entirely.
    if (order.instrument_id) instrument_id = parse_instrument_id(*order.instrument_id);

    std::string out;
    out.reserve(512);
    const auto text = [&](std::string_view key, std::string_view value) {
        out += key;
        append_json_string(out, value);
    };
    const auto price = [&](std::string_view key, double value) {
        out += key;
        // A non-finite price is written as null, since JSON has no NaN or infinity.
        out += std::isfinite(value) ? json_float_text(value) : "null";
    };
    text(R"({"accountId":)", account_id);
    if (order_route) {
        // The next line closes the route object; with no route, there is no additionalParameters
        // key at all.
        text(R"(,"additionalParameters":{"DXBRO_ROUTING":)", *order_route);
        out += '}';
    }
    out += R"(,"legs":[{)";
    if (instrument_id) {
        out += R"("instrumentId":)";
        out += std::to_string(*instrument_id);
        out += ',';
    }
    text(R"("positionEffect":)", order.position_effect.value_or("OPENING"));
    text(R"(,"ratioQuantity":1,"symbol":)", order.symbol);
    out += "}]";
    if (has_limit && order.limit_price) price(R"(,"limitPrice":)", *order.limit_price);
    text(R"(,"orderSide":)", order.side);
    text(R"(,"orderType":)", order.order_type);
    out += R"(,"quantity":)";
    // The quantity goes through the JSON writer, so integers and floats print exactly as the
    // writer prints them.
    out += json::compact_json_text(signed_quantity(order.side, order.quantity));
    text(R"(,"requestId":)", request_id);
    if (has_stop && order.stop_price) price(R"(,"stopPrice":)", *order.stop_price);
    text(R"(,"timeInForce":)", order.time_in_force);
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
