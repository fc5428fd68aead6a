/*
 * Holds the last checks of the connect. The live-account guard looks up the account orders will
 * name, first in the state's current account and then in its account list, and lets the connect
 * through only for a paper account. The route step reads per-account default routes from the
 * state. When the state holds no default STOCK route and a target is given, it writes one as a
 * SAVE_USER_SETTINGS socket message, falling back to a REST PUT. settings_object builds the
 * "settings" object used by both writes.
 */
#include "dxtrade/detail/live_guard.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dxtrade/detail/ws_connect.hpp"
#include "dxtrade/headers.hpp"
#include "net/stop.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

// Route written when the target account has no STOCK route of its own.
constexpr std::string_view kFallbackRoute = "SMART";

// Looks up the account, then its "STOCK" entry; it returns nullopt when either is missing.
std::optional<std::string> stock_route_of(const State& state, std::string_view account_id) {
    const auto account = state.default_routes.find(std::string(account_id));
    if (account == state.default_routes.end()) return std::nullopt;
    const auto route = account->second.find("STOCK");
    if (route == account->second.end()) return std::nullopt;
    return route->second;
}

nlohmann::json settings_object(const std::map<std::string, std::string>& settings) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : settings) object[key] = value;
    return object;
}

void write_by_rest(const RouteWriteSession& session,
                   const std::map<std::string, std::string>& settings) {
    const nlohmann::json body = {{"settings", settings_object(settings)}};
    const auto reply =
        session.agent.send(net::Method::Put, fmt::format("{}/api/users/settings", session.base_url),
                           settings_write_headers(session.csrf_token, cookie_header(session.jar)),
                           net::Body::json(body.dump()));
    // A REST failure is only logged, so the connect goes on without a stored route.
    if (!reply)
        session.log.write_line(
            fmt::format("[connect] WARNING: Could not set default stock route via REST: {}\n",
                        outside_body(reply.error().description)));
}

}  // namespace

Result<void> check_live_account_guard(bool allow_live, const State& state,
                                      const std::optional<std::string>& order_account) {
    // allow_live wins even when no order account is known.
    if (allow_live) return {};
    if (!order_account) return fail(Error::live_account_guard("unknown", std::nullopt));
    const Account* account = nullptr;
    // The current account is checked before the account list.
    if (state.current_account && state.current_account->id == *order_account) {
        account = &*state.current_account;
    } else {
        const auto known = std::ranges::find(state.accounts, *order_account, &Account::id);
        if (known != state.accounts.end()) account = &*known;
    }
    const std::optional<bool> paper = account ? account->paper_money : std::nullopt;
    // Only a flag holding true passes. A false flag and an absent one (an unknown account, or
    // paper_money not set) both reach the error, which carries that flag.
    if (paper == true) return {};
    return fail(Error::live_account_guard(*order_account, paper));
}

std::string user_settings_message(const std::map<std::string, std::string>& settings) {
    const nlohmann::json message = {{"body", {{"settings", settings_object(settings)}}},
                                    {"type", "SAVE_USER_SETTINGS"}};
    return message.dump();
}

Result<void> write_user_settings(net::WsClient& socket,
                                 const std::map<std::string, std::string>& settings) {
    if (auto sent = socket.send_text(user_settings_message(settings)); !sent)
        return fail(from_ws_error(sent.error()));
    return {};
}

std::optional<std::string> ensure_default_stock_route(const State& state,
                                                      const std::optional<std::string>& target,
                                                      net::WsClient& socket,
                                                      const RouteWriteSession& session,
                                                      const DxTiming& timing) {
    std::optional<std::string> order_route;
    if (const auto current = state.current_account_id())
        order_route = stock_route_of(state, *current);
    // When the state already has a default stock route or there is no target, the current
    // account's route (possibly none) is returned and nothing is written.
    if (state.has_default_stock_route() || !target) return order_route;

    // Example: target "X" with no STOCK route gives route "SMART" under key "DEFAULT_ORDER_ROUTE_X
    // STOCK".
    const std::string route = stock_route_of(state, *target).value_or(std::string(kFallbackRoute));
    const std::map<std::string, std::string> settings = {
        {fmt::format("DEFAULT_ORDER_ROUTE_{} STOCK", *target), route}};
    // A socket write that succeeds is followed by a pause that a stop cuts short; only a failed
    // socket write goes to REST.
    if (write_user_settings(socket, settings)) {
        net::sleep_unless_stopped(timing.settings_write_pause, session.stop);
    } else {
        write_by_rest(session, settings);
    }
    // When the current account had no route, orders use the one just written.
    if (!order_route) order_route = route;
    return order_route;
}

}  // namespace ostrelin::dxtrade
