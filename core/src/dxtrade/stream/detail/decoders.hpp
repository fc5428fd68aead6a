#pragma once
// The per-type decoders behind handle_ws_envelope. Each reads a copy of the
// body; nothing means "unhandled", which the dispatch builds from the body.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dxtrade/stream/events.hpp"
#include "log_sink.hpp"
#include "util/clock.hpp"

namespace ostrelin::dxtrade::decode {

struct Context {
    // json_value_to_string of the envelope's accountId.
    const std::string& account_id;
    const UtcClock& clock;
    // Where MESSAGE rejections are announced.
    LogSink& log;
};

using Decoded = std::optional<DxWsEvent>;

Decoded accounts(const nlohmann::json& body, const Context& context);
Decoded account_switched(const nlohmann::json& body, const Context& context);
Decoded account_metrics(const nlohmann::json& body, const Context& context);
Decoded orders(const nlohmann::json& body, const Context& context);
Decoded positions(const nlohmann::json& body, const Context& context);
Decoded instruments(const nlohmann::json& body, const Context& context);

Decoded quotes(const nlohmann::json& body, const Context& context);
Decoded trades(const nlohmann::json& body, const Context& context);
Decoded summaries(const nlohmann::json& body, const Context& context);
Decoded ladder(const nlohmann::json& body, const Context& context);
Decoded time_and_sale(const nlohmann::json& body, const Context& context);

Decoded short_locate_destinations(const nlohmann::json& body, const Context& context);
Decoded short_locate_orders(const nlohmann::json& body, const Context& context);
Decoded short_locate_update(const nlohmann::json& body, const Context& context);

Decoded default_routes(const nlohmann::json& body, const Context& context);
Decoded user_settings(const nlohmann::json& body, const Context& context);
Decoded order_rejections(const nlohmann::json& body, const Context& context);

}  // namespace ostrelin::dxtrade::decode
