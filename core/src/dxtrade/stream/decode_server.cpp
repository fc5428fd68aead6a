// MESSAGE rejections, default routes and user settings.
#include <fmt/format.h>

#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/wire/settings.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade::decode {

namespace {

const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    // Anything but an object, including null or an array, has no members, so callers can chain
    // lookups without checking types first.
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// A member's string, or the empty text for anything else or nothing.
std::string text_of(const nlohmann::json& value, const char* key) {
    const nlohmann::json* found = member(value, key);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<RejectedOrder> rejection_of(const nlohmann::json& element) {
    // Only a trade-log message about a rejected order with a non-empty reason counts, and each
    // test that fails gives nothing rather than an error.
    if (text_of(element, "messageCategory") != "TRADE_LOG") return std::nullopt;
    const nlohmann::json* parameters = member(element, "parametersTO");
    if (parameters == nullptr) return std::nullopt;
    if (text_of(*parameters, "orderStatus") != "REJECTED") return std::nullopt;
    RejectedOrder rejection;
    rejection.reason = text_of(*parameters, "rejectReason");
    if (rejection.reason.empty()) return std::nullopt;
    rejection.symbol = text_of(*parameters, "symbol");
    const nlohmann::json* key = member(*parameters, "orderKey");
    // A string orderKey is preferred; otherwise orderCode is taken as text, which is empty when it
    // is missing or is not a string.
    rejection.code = key != nullptr && key->is_string() ? key->get<std::string>()
                                                        : text_of(*parameters, "orderCode");
    return rejection;
}

}  // namespace

// A MESSAGE of any other shape or category is not for us: nothing to say.
Decoded order_rejections(nlohmann::json& body, const Context& context) {
    // A body that is not an array is not an error here, so it is not logged as unread and the
    // dispatch passes it on as Unhandled.
    if (!body.is_array()) return std::nullopt;
    std::vector<RejectedOrder> rejections;
    for (const nlohmann::json& element : body) {
        auto rejection = rejection_of(element);
        if (!rejection) continue;
        // The symbol and reason come from the server and go through outside_text before they reach
        // the log.
        context.log.write_line(fmt::format("[ws] ORDER REJECTED: symbol={} reason={}\n",
                                           outside_text(rejection->symbol),
                                           outside_text(rejection->reason)));
        rejections.push_back(std::move(*rejection));
    }
    // A MESSAGE with no qualifying element gives no event, so the whole body is passed on as
    // Unhandled.
    if (rejections.empty()) return std::nullopt;
    return dx_event::OrderRejections{std::move(rejections)};
}

Decoded default_routes(nlohmann::json& body, const Context&) {
    auto read = read_default_routes(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::DefaultRoutes{std::move(*read)};
}

Decoded user_settings(nlohmann::json& body, const Context&) {
    auto read = read_user_settings(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::UserSettings{std::move(*read)};
}

}  // namespace ostrelin::dxtrade::decode
