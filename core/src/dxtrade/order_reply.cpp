/*
 * Turns the body of an order reply into a placed order or a rejection. A body that is not a JSON
 * object is still a placed order, with no id. Only an object whose status is exactly the string
 * "REJECTED" fails.
 */
#include "dxtrade/order_reply.hpp"

#include <nlohmann/json.hpp>

namespace ostrelin::dxtrade {

namespace {

std::optional<std::string> order_id_in(const nlohmann::json& reply) {
    const auto id = reply.find("orderId");
    if (id == reply.end()) return std::nullopt;
    // An empty string counts as no id. Integers become decimal text, e.g. 12345 gives "12345";
    // floats and other types give no id.
    if (id->is_string() && !id->get_ref<const std::string&>().empty())
        return id->get<std::string>();
    // Checked before is_number_integer, which also holds for unsigned values; this keeps values
    // above the int64 maximum exact.
    if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
    if (id->is_number_integer()) return std::to_string(id->get<std::int64_t>());
    return std::nullopt;
}

std::string reject_reason_in(const nlohmann::json& reply) {
    const auto reason = reply.find("rejectReason");
    // A missing, non-string or empty reason falls back to kNoRejectReason.
    if (reason == reply.end() || !reason->is_string() ||
        reason->get_ref<const std::string&>().empty())
        return std::string(kNoRejectReason);
    return reason->get<std::string>();
}

}  // namespace

Result<PlacedOrder> read_order_reply(std::string body) {
    // Parses without exceptions; invalid text gives a discarded value, which is not an object.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) return PlacedOrder{.reply = std::move(body), .order_id = std::nullopt};
    if (const auto status = reply.find("status");
        status != reply.end() && *status == nlohmann::json("REJECTED"))
        return fail(Error::order("rejected: " + reject_reason_in(reply)));
    return PlacedOrder{.reply = std::move(body), .order_id = order_id_in(reply)};
}

}  // namespace ostrelin::dxtrade
