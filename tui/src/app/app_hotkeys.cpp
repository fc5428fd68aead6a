#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/detail/key_pattern.hpp"
#include "app/detail/number_display.hpp"
#include "debug/debug_sink.hpp"
#include "util/outside_text.hpp"
#include "util/saturating.hpp"

namespace ostrelin::tui {

namespace {

// The binding's quantity as the hint shows it: whole, 1 when absent.
std::int64_t hint_quantity(const HotkeyBinding& binding) {
    return binding.quantity ? saturating_int64(*binding.quantity) : 1;
}

constexpr int kMaxPriceDecimals = 8;

}  // namespace

std::span<const HotkeyAction> App::hotkey_actions() {
    static constexpr HotkeyAction kActions[] = {
        {"limit_buy",
         [](const HotkeyBinding& b) { return fmt::format("buy×{}", hint_quantity(b)); }, true,
         &App::hotkey_limit_buy},
        {"limit_sell",
         [](const HotkeyBinding& b) { return fmt::format("sell×{}", hint_quantity(b)); }, true,
         &App::hotkey_limit_sell},
        {"close_half", [](const HotkeyBinding&) { return std::string("½close"); }, true,
         &App::hotkey_close_half},
        {"close_position", [](const HotkeyBinding&) { return std::string("close"); }, false,
         &App::hotkey_close_position},
    };
    return kActions;
}

const HotkeyAction* find_hotkey_action(std::string_view name) {
    const std::span<const HotkeyAction> actions = App::hotkey_actions();
    const auto found = std::ranges::find(actions, name, &HotkeyAction::name);
    return found == actions.end() ? nullptr : &*found;
}

std::string hotkey_action_label(const HotkeyBinding& binding) {
    const HotkeyAction* action = find_hotkey_action(binding.action);
    return action ? action->label(binding) : binding.action;
}

std::optional<LimitPrice> App::quote_price(std::string_view symbol, OrderSide side,
                                           std::optional<double> offset) const {
    const auto found = state_.quotes.find(std::string(symbol));
    if (found == state_.quotes.end()) return std::nullopt;
    const Quote& quote = found->second;
    const std::optional<double>& side_price = side == OrderSide::Buy ? quote.ask : quote.bid;
    const std::optional<double> price = side_price ? side_price : quote.last;
    if (!price) return std::nullopt;
    // The sum in binary floating point is rarely the decimal meant (418.4 + 0.02
    // is 418.41999999999996), so it goes out at the inputs' decimals.
    const int decimals = std::min(
        kMaxPriceDecimals, std::max(decimal_places(*price), offset ? decimal_places(*offset) : 0));
    return LimitPrice{round_to_decimals(*price + offset.value_or(0.0), decimals), decimals};
}

void App::load_hotkeys() { hotkeys_ = parse_hotkeys(config_.hotkeys); }

void App::handle_hotkey(term::KeyCode code, term::Modifiers modifiers) {
    if (!broker_) return;
    const HotkeyBinding* binding = find_hotkey(hotkeys_, code, modifiers);
    if (!binding) return;
    const HotkeyAction* action = find_hotkey_action(binding->action);
    if (action && action->new_order) {
        if (std::optional<std::string> refusal = new_order_refusal()) {
            status_ = std::move(*refusal);
            return;
        }
    }
    if (!active_symbol_) {
        status_ = "No active symbol — navigate to a position or order first";
        return;
    }
    if (!action) {
        status_ = fmt::format("Unknown hotkey action: {}", binding->action);
        return;
    }
    (this->*action->run)(*binding, std::string(*active_symbol_));
}

const Position* App::open_position(const std::string& symbol) const {
    const auto found = std::ranges::find_if(
        state_.positions, [&](const Position& p) { return p.symbol && *p.symbol == symbol; });
    if (found == state_.positions.end()) return nullptr;
    const std::optional<double>& quantity = found->quantity;
    if (!quantity || std::isnan(*quantity) || *quantity == 0.0) return nullptr;
    return &*found;
}

void App::place_hotkey_limit(std::string_view action, std::string_view label, OrderSide side,
                             double quantity, std::optional<double> offset,
                             const std::string& symbol) {
    const std::optional<LimitPrice> price = quote_price(symbol, side, offset);
    if (!price) {
        status_ = fmt::format("No quote for {} — press r", symbol);
        return;
    }
    // The price as sent, at least to the cent.
    const int shown = std::max(2, decimal_places(price->value));
    write_debug_sink(fmt::format("hotkey {} {} x{} @ {:.{}f}\n", action, outside_text(symbol),
                                 shortest_decimal_text(quantity), price->value, shown));
    auto reply = broker_->place_order({.account_id = current_account_id_or_empty(),
                                       .symbol = symbol,
                                       .side = side,
                                       .type = OrderType::Limit,
                                       .quantity = quantity,
                                       .limit_price = price->value});
    if (reply) note_placed(*reply);
    status_ = reply ? fmt::format("{} {} ×{} @ {:.{}f} → {}", label, symbol,
                                  saturating_int64(quantity), price->value, shown, reply->reply)
                    : fmt::format("{} error: {}", label, reply.error().display());
}

void App::hotkey_limit_buy(const HotkeyBinding& binding, const std::string& symbol) {
    place_hotkey_limit(binding.action, "Buy", OrderSide::Buy, binding.quantity.value_or(1.0),
                       binding.price_offset, symbol);
}

void App::hotkey_limit_sell(const HotkeyBinding& binding, const std::string& symbol) {
    place_hotkey_limit(binding.action, "Sell", OrderSide::Sell, binding.quantity.value_or(1.0),
                       binding.price_offset, symbol);
}

void App::hotkey_close_half(const HotkeyBinding& binding, const std::string& symbol) {
    const Position* position = open_position(symbol);
    if (!position) {
        status_ = fmt::format("No open position in {}", symbol);
        return;
    }
    // open_position gives only a position with a nonzero quantity.
    const double held = position->quantity.value_or(0.0);
    const double size = std::fabs(held);
    // At least 1, but never more than is held: half of 0.4 closes 0.4, not a short of 1.
    const double quantity = std::fmin(size, std::fmax(size * 0.5, 1.0));
    place_hotkey_limit(binding.action, "Close ½", held < 0 ? OrderSide::Buy : OrderSide::Sell,
                       quantity, std::nullopt, symbol);
}

void App::hotkey_close_position(const HotkeyBinding&, const std::string& symbol) {
    const Position* position = open_position(symbol);
    if (!position) {
        status_ = fmt::format("No open position in {}", symbol);
        return;
    }
    write_debug_sink(fmt::format("hotkey close_position {}\n", outside_text(symbol)));
    if (auto reply = broker_->close_position(current_account_id_or_empty(),
                                             position_close_code(*position), symbol)) {
        status_ = after_stream_note(fmt::format("Closing {}", symbol));
    } else {
        status_ = fmt::format("Close error: {}", reply.error().display());
    }
}

}  // namespace ostrelin::tui
