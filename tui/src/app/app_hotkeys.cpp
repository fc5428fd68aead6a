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

const Position* position_in(const State& state, const std::string& symbol) {
    for (const Position& position : state.positions) {
        if (position.symbol && *position.symbol == symbol) return &position;
    }
    return nullptr;
}

}  // namespace

std::optional<double> App::quote_price(std::string_view symbol, OrderSide side,
                                       std::optional<double> offset) const {
    const auto found = state.quotes.find(std::string(symbol));
    if (found == state.quotes.end()) return std::nullopt;
    const Quote& quote = found->second;
    const std::optional<double>& side_price = side == OrderSide::Buy ? quote.ask : quote.bid;
    const std::optional<double> price = side_price ? side_price : quote.last;
    if (!price) return std::nullopt;
    return *price + offset.value_or(0.0);
}

void App::load_hotkeys() { hotkeys = parse_hotkeys(config.hotkeys); }

void App::handle_hotkey(term::KeyCode code, term::Modifiers modifiers) {
    if (!broker) return;
    const HotkeyBinding* binding = find_hotkey(hotkeys, code, modifiers);
    if (!binding) return;
    if (!active_symbol) {
        status = "No active symbol — navigate to a position or order first";
        return;
    }
    const std::string symbol = *active_symbol;
    const std::string& action = binding->action;

    // The limit order of limit_buy, limit_sell and close_half.
    const auto place_limit = [&](std::string_view label, std::string_view error_label,
                                 OrderSide side, double quantity, std::optional<double> offset) {
        const std::optional<double> price = quote_price(symbol, side, offset);
        if (!price) {
            status = fmt::format("No quote for {} — press r", symbol);
            return;
        }
        write_debug_sink(fmt::format("hotkey {} {} x{} @ {:.2f}\n", action, outside_text(symbol),
                                     shortest_decimal_text(quantity), *price));
        auto reply = broker->place_order({.account_id = current_account_id_or_empty(),
                                          .symbol = symbol,
                                          .side = side,
                                          .type = OrderType::Limit,
                                          .quantity = quantity,
                                          .limit_price = *price});
        status = reply ? fmt::format("{} {} ×{} @ {:.2f} → {}", label, symbol,
                                     saturating_int64(quantity), *price, *reply)
                       : fmt::format("{}: {}", error_label, reply.error().display());
    };

    if (action == "limit_buy" || action == "limit_sell") {
        const bool buy = action == "limit_buy";
        place_limit(buy ? "Buy" : "Sell", buy ? "Buy error" : "Sell error",
                    buy ? OrderSide::Buy : OrderSide::Sell, binding->quantity.value_or(1.0),
                    binding->price_offset);
    } else if (action == "close_half") {
        const Position* position = position_in(state, symbol);
        if (!position) {
            status = fmt::format("No open position in {}", symbol);
            return;
        }
        const double held = position->quantity.value_or(0.0);
        const double quantity = std::fmax(std::abs(held) * 0.5, 1.0);
        place_limit("Close ½", "Close ½ error", held < 0 ? OrderSide::Buy : OrderSide::Sell,
                    quantity, std::nullopt);
    } else if (action == "close_position") {
        const Position* position = position_in(state, symbol);
        if (!position) {
            status = fmt::format("No open position in {}", symbol);
            return;
        }
        write_debug_sink(fmt::format("hotkey close_position {}\n", outside_text(symbol)));
        if (auto reply = broker->close_position(current_account_id_or_empty(),
                                                position_close_code(*position), symbol)) {
            status = fmt::format("Closing {}", symbol);
        } else {
            status = fmt::format("Close error: {}", reply.error().display());
        }
    } else {
        status = fmt::format("Unknown hotkey action: {}", action);
    }
}

}  // namespace ostrelin::tui
