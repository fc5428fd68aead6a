#pragma once
// The per-type decoders behind handle_ws_envelope. A decoder that gives no
// event leaves the body as it was, for the dispatch to build "unhandled"
// from; the list decoders that never fail once reading began take their
// elements over.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade::decode {

struct Context {
    std::string_view type;
    // json_value_to_string of the envelope's accountId.
    const std::string& account_id;
    const UtcClock& clock;
    // Where MESSAGE rejections and list elements not read are announced.
    LogSink& log;
    // The list elements the envelope could not read (ORDERS, POSITIONS).
    std::span<const UnreadElement> unread;
};

// The body's event; nothing for a body that reads but carries nothing to act
// on (a MESSAGE of another category, metrics without figures); or the
// reader's error text when the body cannot be read.
using Decoded = std::expected<std::optional<DxWsEvent>, std::string>;

inline std::unexpected<std::string> not_read(std::string error) {
    return std::unexpected(std::move(error));
}

Decoded accounts(nlohmann::json& body, const Context& context);
Decoded account_switched(nlohmann::json& body, const Context& context);
Decoded account_metrics(nlohmann::json& body, const Context& context);
Decoded orders(nlohmann::json& body, const Context& context);
Decoded positions(nlohmann::json& body, const Context& context);
Decoded instruments(nlohmann::json& body, const Context& context);

Decoded quotes(nlohmann::json& body, const Context& context);
Decoded trades(nlohmann::json& body, const Context& context);
Decoded summaries(nlohmann::json& body, const Context& context);
Decoded ladder(nlohmann::json& body, const Context& context);
Decoded time_and_sale(nlohmann::json& body, const Context& context);

Decoded short_locate_destinations(nlohmann::json& body, const Context& context);
Decoded short_locate_orders(nlohmann::json& body, const Context& context);
Decoded short_locate_update(nlohmann::json& body, const Context& context);

Decoded default_routes(nlohmann::json& body, const Context& context);
Decoded user_settings(nlohmann::json& body, const Context& context);
Decoded order_rejections(nlohmann::json& body, const Context& context);

}  // namespace ostrelin::dxtrade::decode
