#pragma once
// Atmosphere frames as the DXtrade server writes them: a length prefix, "|",
// then the JSON message (or the connection's tracking id).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrelin::fake {

// "{length}|{text}".
std::string atmosphere_frame(std::string_view text);
// The handshake frame carrying the tracking id.
std::string tracking_frame(std::string_view tracking_id);
// {"type":..., "accountId":..., "body":...} as one frame.
std::string message_frame(std::string_view type, const nlohmann::json& body,
                          const std::optional<std::string>& account_id = std::nullopt);

nlohmann::json account_json(std::string_view id, std::string_view code, bool paper);
// ACCOUNTS with the current account and the available list.
std::string accounts_frame(const nlohmann::json& current, const nlohmann::json& available);
std::string metrics_frame(std::string_view account_id, const nlohmann::json& all_metrics);
std::string positions_frame(std::string_view account_id, const nlohmann::json& positions);
std::string orders_frame(std::string_view account_id, const nlohmann::json& orders);
std::string quote_frame(std::string_view symbol, double bid, double ask);
std::string user_settings_frame(const nlohmann::json& settings);
std::string default_routes_frame(std::string_view account_id, std::string_view route);

}  // namespace ostrelin::fake
