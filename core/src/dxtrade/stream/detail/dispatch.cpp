/*
 * Routes one stream envelope to the decoder for its type and turns the outcome into a single
 * event. The routes form a fixed table scanned in order, and four short-locate types share one
 * decoder. A decoder error is logged and then, like no event or an unknown type, ends in Unhandled
 * with the original type and body.
 */
#include "dxtrade/stream/detail/dispatch.hpp"

#include <string_view>

#include <fmt/format.h>

#include "dxtrade/stream/detail/decoders.hpp"
#include "json/value_text.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

using Decoder = decode::Decoded (*)(nlohmann::json&, const decode::Context&);

struct Route {
    std::string_view type;
    Decoder decoder;
};

constexpr Route kRoutes[] = {
    {"ACCOUNTS", decode::accounts},
    {"ACCOUNT_SWITCHED", decode::account_switched},
    {"ACCOUNT_METRICS", decode::account_metrics},
    {"ORDERS", decode::orders},
    {"POSITIONS", decode::positions},
    {"QUOTE", decode::quotes},
    {"TRADE", decode::trades},
    {"SUMMARY", decode::summaries},
    {"SHORT_LOCATE_DESTINATIONS", decode::short_locate_destinations},
    {"SHORT_LOCATE_ORDER", decode::short_locate_orders},
    {"SHORT_LOCATE_UPDATE", decode::short_locate_update},
    {"SHORT_LOCATE_QUOTE", decode::short_locate_update},
    {"SHORT_LOCATE_STATUS", decode::short_locate_update},
    {"SHORT_LOCATE_REQUEST", decode::short_locate_update},
    {"INSTRUMENTS", decode::instruments},
    {"ZOZE_DEFAULT_BROKERAGE_ROUTING", decode::default_routes},
    {"USER_SETTINGS", decode::user_settings},
    {"LADDER", decode::ladder},
    {"TIME_AND_SALE", decode::time_and_sale},
    {"MESSAGE", decode::order_rejections},
};

}  // namespace

DxWsEvent handle_ws_envelope(WsEnvelope envelope, const UtcClock& clock, LogSink& log) {
    // Kept in a local because the context holds a reference to it for the decoders to use.
    const std::string account_id = json::json_value_to_string(envelope.accountId);
    const decode::Context context{envelope.type, account_id, clock, log, envelope.unread};
    for (const Route& route : kRoutes) {
        if (envelope.type != route.type) continue;
        auto decoded = route.decoder(envelope.body, context);
        // A log line is written only when the body of a known type failed to read; an unknown
        // type, or a decoder returning nothing, goes to Unhandled without one.
        if (!decoded) {
            log_unread_message(log, envelope.type, decoded.error());
        } else if (*decoded) {
            return std::move(**decoded);
        }
        // Each type appears once in the table, so the scan stops at the first match.
        break;
    }
    return dx_event::Unhandled{std::move(envelope.type), std::move(envelope.body)};
}

void log_unread_message(LogSink& log, std::string_view type, std::string_view error) {
    const std::string body = outside_body(error);
    // An empty type selects the message form that has no type name.
    log.write_line(type.empty() ? fmt::format("[ws] message not read: {}\n", body)
                                : fmt::format("[ws] {}: not read: {}\n", outside_text(type), body));
}

}  // namespace ostrelin::dxtrade
