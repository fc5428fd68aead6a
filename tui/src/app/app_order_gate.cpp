// The order gate: every new order (Order Entry, every order-placing hotkey)
// passes here, and only here is Broker::place_order called.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/detail/number_display.hpp"
#include "debug/debug_sink.hpp"

namespace ostrelin::tui {

namespace {

// NaN and infinities fail isfinite, while zero and negative values fail the > 0 test.
bool finite_above_zero(double value) { return std::isfinite(value) && value > 0.0; }

// Why the built order may not go out as it stands, or nullopt.
std::optional<std::string> unsendable(const OrderRequest& order) {
    if (order.type == OrderType::Limit) {
        // A missing limit price becomes NaN, so it fails the same test, and price_text shows it as
        // "--".
        const double price = order.limit_price.value_or(std::nan(""));
        if (!finite_above_zero(price))
            return fmt::format("No valid price for {}: {} — nothing sent", order.symbol,
                               price_text(price));
    }
    if (!finite_above_zero(order.quantity))
        return fmt::format("No valid quantity for {}: {} — nothing sent", order.symbol,
                           price_text(order.quantity));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> App::blind_refusal() const {
    // The stream's end is reported ahead of a pending switch when both hold.
    if (stream_ended_) return std::string(kStreamEndedStatus);
    if (pending_switch_)
        return fmt::format("Switching to {} — wait until the header shows it",
                           pending_switch_->target);
    return std::nullopt;
}

std::optional<std::string> App::new_order_refusal() const {
    if (!broker_) return std::string("Not connected");
    // The checks run in order: connection, then stream or switch, then account, then live trading.
    // The first refusal found is the one reported.
    if (std::optional<std::string> blind = blind_refusal()) return blind;
    const std::optional<Account>& account = state_.current_account;
    if (!account) return std::string(kNoAccountStatus);
    // paper_money != true also blocks an account whose paper flag is unknown (nullopt), unless
    // allow_live is set.
    if (!config_.account.allow_live && account->paper_money != true)
        return fmt::format("Blocked: {} is a live account (enable allow_live to trade live)",
                           account->id);
    return std::nullopt;
}

// The account's default "STOCK" route comes first. Failing that, the route from the connect is
// used, but only for the account that connect was made with; otherwise there is no route.
std::optional<std::string> App::order_route_for(const std::string& account_id) const {
    if (const auto routes = state_.default_routes.find(account_id);
        routes != state_.default_routes.end()) {
        if (const auto stock = routes->second.find("STOCK"); stock != routes->second.end())
            return stock->second;
    }
    if (account_id == connect_account_) return connect_route_;
    return std::nullopt;
}

GateResult App::send_new_order(const std::function<std::expected<NewOrder, std::string>()>& build) {
    // Refusals are checked before build runs, so a refused order is never built.
    if (std::optional<std::string> refusal = new_order_refusal()) return Refusal{*refusal};
    std::expected<NewOrder, std::string> built = build();
    if (!built) return Refusal{built.error()};
    OrderRequest& order = built->request;
    // The built order is checked too: a limit order with no finite positive price, or any order
    // without a positive quantity, is refused here.
    if (std::optional<std::string> refusal = unsendable(order)) return Refusal{*refusal};
    // new_order_refusal holds only with a current account.
    order.account_id = state_.current_account ? state_.current_account->id : std::string();
    // Set after account_id, because the route is looked up by that id.
    order.route = order_route_for(order.account_id);
    // The debug line is written before place_order, so it is logged even when placing fails.
    if (!built->debug_line.empty()) write_debug_sink(built->debug_line);
    Result<PlacedOrder> placed = broker_->place_order(order);
    if (placed) note_placed(*placed);
    return placed;
}

// outcome_ holds the same text as the status line, marked true.
void App::set_outcome(std::string text) {
    status_ = std::move(text);
    outcome_ = Outcome{status_, true};
}

}  // namespace ostrelin::tui
