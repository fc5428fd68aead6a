/*
 * Builds the text frames the fake DXtrade server sends, each one the byte length of its text, "|",
 * then the text. message_frame writes the JSON envelope by hand so type, accountId and body keep
 * that order, and every typed builder below wraps its body with it. Quote, accounts, user settings
 * and default routes frames carry no accountId; metrics, positions and orders frames do.
 */
#include "fakes/dxtrade/atmosphere.hpp"

namespace ostrelin::fake {

using nlohmann::json;

// The length counts bytes of the text: "abc" becomes "3|abc", and a two-byte UTF-8 character adds
// 2.
std::string atmosphere_frame(std::string_view text) {
    return std::to_string(text.size()) + "|" + std::string(text);
}

// The handshake frame carries a trailing "|" after the id: "abcd" becomes "4|abcd|".
std::string tracking_frame(std::string_view tracking_id) {
    return atmosphere_frame(tracking_id) + "|";
}

std::string message_frame(std::string_view type, const json& body,
                          const std::optional<std::string>& account_id) {
    // Written by hand: a json object would sort its keys, putting the body first.
    std::string text = R"({"type":)" + json(type).dump();
    // accountId appears only when one is given; json(...).dump() quotes and escapes both strings.
    if (account_id) text += R"(,"accountId":)" + json(*account_id).dump();
    text += R"(,"body":)" + body.dump() + "}";
    return atmosphere_frame(text);
}

json account_json(std::string_view id, std::string_view code, bool paper) {
    return {{"id", id},
            {"accountCode", code},
            {"paperMoney", paper},
            {"cashType", "MARGIN"},
            {"tradeAssetTypes", {"STOCK"}},
            {"currency", "USD"}};
}

std::string accounts_frame(const json& current, const json& available) {
    return message_frame("ACCOUNTS",
                         {{"currentAccount", current}, {"availableAccounts", available}});
}

std::string metrics_frame(std::string_view account_id, const json& all_metrics) {
    return message_frame("ACCOUNT_METRICS", {{"allMetrics", all_metrics}}, std::string(account_id));
}

std::string positions_frame(std::string_view account_id, const json& positions) {
    return message_frame("POSITIONS", positions, std::string(account_id));
}

std::string orders_frame(std::string_view account_id, const json& orders) {
    return message_frame("ORDERS", orders, std::string(account_id));
}

std::string quote_frame(std::string_view symbol, double bid, double ask) {
    return message_frame("QUOTE", json::array({{{"symbol", symbol}, {"bid", bid}, {"ask", ask}}}));
}

std::string user_settings_frame(const json& settings) {
    return message_frame("USER_SETTINGS", {{"settings", settings}});
}

// The body maps account id to asset type to route, as in {"defaultRoutes":{"A1":{"STOCK":route}}}.
std::string default_routes_frame(std::string_view account_id, std::string_view route) {
    return message_frame("ZOZE_DEFAULT_BROKERAGE_ROUTING",
                         {{"defaultRoutes", {{std::string(account_id), {{"STOCK", route}}}}}});
}

}  // namespace ostrelin::fake
