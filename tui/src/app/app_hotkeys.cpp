/*
 * Runs the configured hotkeys. hotkey_actions is a fixed table that pairs each action name with a
 * footer label maker and a handler, and every binding is looked up in it by name. Order actions
 * only plan a limit order, priced from the active symbol's quote plus the binding's offset, and
 * pass that plan to send_new_order, which may refuse it. The close_position action calls the
 * broker directly instead. price_hotkeys fills a cache of limit prices for the active symbol, and
 * limit_price returns a cached value for the same quote and offset, so a price computed earlier
 * comes out the same again. Nothing runs without a broker.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
    // An absent quantity shows as 1, the same 1.0 that plan_limit_buy and plan_limit_sell send.
    return binding.quantity ? saturating_int64(*binding.quantity) : 1;
}

// This caps the decimals a computed limit price keeps, whatever the inputs carry.
constexpr int kMaxPriceDecimals = 8;

constexpr std::string_view kNoActiveSymbol =
    "No active symbol — navigate to a position or order first";

// The side's price of the quote, else its last.
std::optional<double> side_price(const Quote& quote, OrderSide side) {
    // A buy is priced from the ask and a sell from the bid. The last price is used only when that
    // side is missing, so the result is nullopt only when both are missing.
    const std::optional<double>& price = side == OrderSide::Buy ? quote.ask : quote.bid;
    return price ? price : quote.last;
}

// A test for a known limit price of that quote price and offset, bit for
// bit: -0 and 0 have different texts.
auto for_price(double price, std::optional<double> offset) {
    // Comparing bit patterns makes NaN equal to itself, while 0.0 and -0.0 count as different
    // keys.
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // The returned test works on any element that has price and offset members. Offsets match only
    // when both are absent, or both are present with the same bits.
    return [=](const auto& known) {
        return same(known.price, price) && known.offset.has_value() == offset.has_value() &&
               (!offset || same(*known.offset, *offset));
    };
}

}  // namespace

// Each run member holds either a PlanNewOrder, which goes through send_new_order, or a
// ClosePosition, which acts on the broker itself.
std::span<const HotkeyAction> App::hotkey_actions() {
    static constexpr HotkeyAction kActions[] = {
        {"limit_buy",
         [](const HotkeyBinding& b) { return fmt::format("buy×{}", hint_quantity(b)); },
         &App::plan_limit_buy},
        {"limit_sell",
         [](const HotkeyBinding& b) { return fmt::format("sell×{}", hint_quantity(b)); },
         &App::plan_limit_sell},
        {"close_half", [](const HotkeyBinding&) { return std::string("½close"); },
         &App::plan_close_half},
        {"close_position", [](const HotkeyBinding&) { return std::string("close"); },
         &App::hotkey_close_position},
    };
    return kActions;
}

// This separates the actions that need a quote price, and the order gate, from close_position.
bool places_new_order(const HotkeyAction& action) {
    return std::holds_alternative<PlanNewOrder>(action.run);
}

const HotkeyAction* find_hotkey_action(std::string_view name) {
    const std::span<const HotkeyAction> actions = App::hotkey_actions();
    // This is a linear search by name; if names repeat, the first entry wins.
    const auto found = std::ranges::find(actions, name, &HotkeyAction::name);
    return found == actions.end() ? nullptr : &*found;
}

std::string hotkey_action_label(const HotkeyBinding& binding) {
    const HotkeyAction* action = find_hotkey_action(binding.action);
    // An unknown action name shows as its raw text in the footer.
    return action ? action->label(binding) : binding.action;
}

std::optional<LimitPrice> App::quote_price(std::string_view symbol, OrderSide side,
                                           std::optional<double> offset) const {
    // A symbol with no quote, or a quote with no bid, ask or last for that side, gives nullopt.
    const auto found = state_.quotes.find(std::string(symbol));
    if (found == state_.quotes.end()) return std::nullopt;
    const std::optional<double> price = side_price(found->second, side);
    if (!price) return std::nullopt;
    return limit_price(*price, offset);
}

// The cache is checked first, so an order placed with a cached price uses exactly the LimitPrice
// that was computed for it earlier.
LimitPrice App::limit_price(double price, std::optional<double> offset) const {
    if (const auto known = std::ranges::find_if(hotkey_prices_, for_price(price, offset));
        known != hotkey_prices_.end())
        return known->limit;
    // The sum in binary floating point is rarely the decimal meant (418.4 + 0.02
    // is 418.41999999999996), so it goes out at the inputs' decimals.
    const int decimals = std::min(
        kMaxPriceDecimals, std::max(decimal_places(price), offset ? decimal_places(*offset) : 0));
    return LimitPrice{round_to_decimals(price + offset.value_or(0.0), decimals), decimals};
}

void App::price_hotkeys() {
    std::vector<OffsetPrice> prices;
    // With no active symbol, or no quote for it, the loop is skipped and the cache is emptied.
    const auto found = active_symbol_ ? state_.quotes.find(*active_symbol_) : state_.quotes.end();
    if (found != state_.quotes.end()) {
        // Either side, with the binding's offset or none: whatever an action's order may take.
        for (const HotkeyBinding& binding : config_.hotkeys) {
            const HotkeyAction* action = find_hotkey_action(binding.action);
            // Bindings with unknown actions, and close actions, need no price.
            if (action == nullptr || !places_new_order(*action)) continue;
            for (const OrderSide side : {OrderSide::Buy, OrderSide::Sell}) {
                const std::optional<double> price = side_price(found->second, side);
                if (!price) continue;
                for (const std::optional<double>& offset :
                     {binding.price_offset, std::optional<double>()}) {
                    // This keeps one entry per price-and-offset pair, so a Buy and a Sell at the
                    // same price, or two bindings with the same offset, share an entry.
                    if (std::ranges::none_of(prices, for_price(*price, offset)))
                        prices.push_back({*price, offset, limit_price(*price, offset)});
                }
            }
        }
    }
    // The cache is replaced as a whole, so entries for a previous symbol or quote do not survive.
    hotkey_prices_ = std::move(prices);
}

void App::load_hotkeys() { hotkeys_ = parse_hotkeys(config_.hotkeys); }

void App::handle_hotkey(term::KeyCode code, term::Modifiers modifiers) {
    // Hotkeys do nothing while disconnected, not even a status message.
    if (!broker_) return;
    const HotkeyBinding* binding = find_hotkey(hotkeys_, code, modifiers);
    if (!binding) return;
    const HotkeyAction* action = find_hotkey_action(binding->action);
    if (action) {
        run_hotkey_action(*action, *binding);
        return;
    }
    // With no active symbol, this reports the missing symbol rather than the unknown action name.
    status_ = active_symbol_ ? fmt::format("Unknown hotkey action: {}", binding->action)
                             : std::string(kNoActiveSymbol);
}

void App::run_hotkey_action(const HotkeyAction& action, const HotkeyBinding& binding) {
    // A close action skips send_new_order and needs only an active symbol.
    if (const auto* close = std::get_if<ClosePosition>(&action.run)) {
        if (!active_symbol_) {
            status_ = kNoActiveSymbol;
            return;
        }
        (this->*(*close))(binding, std::string(*active_symbol_));
        return;
    }
    // Every entry that is not a ClosePosition is a PlanNewOrder, so std::get cannot fail here.
    const PlanNewOrder plan = std::get<PlanNewOrder>(action.run);
    std::string_view label;
    OrderRequest sent;
    // Planning runs inside the callback. label and sent are set by reference only when planning
    // succeeds, and they are read after a reply.
    const GateResult result = send_new_order([&]() -> std::expected<NewOrder, std::string> {
        if (!active_symbol_) return std::unexpected(std::string(kNoActiveSymbol));
        std::expected<HotkeyOrder, std::string> planned =
            (this->*plan)(binding, std::string(*active_symbol_));
        if (!planned) return std::unexpected(std::move(planned.error()));
        label = planned->label;
        // The request is copied before the order is moved out, so the outcome line can still name
        // its symbol, quantity and price.
        sent = planned->order.request;
        return std::move(planned->order);
    });
    // A refusal, either from the gate or from the planning text, goes straight to the status line.
    if (const auto* refusal = std::get_if<Refusal>(&result)) {
        status_ = refusal->text;
        return;
    }
    const Result<PlacedOrder>& reply = std::get<Result<PlacedOrder>>(result);
    if (!reply) {
        set_outcome(fmt::format("{} error: {}", label, reply.error().display()));
        return;
    }
    // This reads, for example, "Buy AAPL ×10 @ 182.5 → …"; hotkey plans always set limit_price.
    set_outcome(fmt::format("{} {} ×{} @ {} → {}", label, sent.symbol,
                            saturating_int64(sent.quantity),
                            price_text(sent.limit_price.value_or(0.0)), reply->reply));
}

std::vector<const Position*> App::open_positions(const std::string& symbol) const {
    std::vector<const Position*> open;
    for (const Position& p : state_.positions) {
        const std::optional<double>& quantity = p.quantity;
        // Shorts count as open, because only a missing, NaN or zero quantity is skipped.
        if (p.symbol == symbol && quantity && !std::isnan(*quantity) && *quantity != 0.0)
            open.push_back(&p);
    }
    return open;
}

std::expected<const Position*, std::string> App::position_to_close(
    const std::string& symbol) const {
    const std::vector<const Position*> open = open_positions(symbol);
    const std::optional<std::size_t>& row = positions_table_.selected;
    // The bounds check covers a selection that outlived a shorter positions list. The highlighted
    // row is used only while the positions table has focus and the row is for this symbol.
    if (!focus_orders_ && row && *row < state_.positions.size() &&
        state_.positions[*row].symbol == symbol) {
        const Position* highlighted = &state_.positions[*row];
        // Pointers are compared, because both point into state_.positions. A highlighted row that
        // is no longer open is refused rather than replaced by another row.
        if (std::ranges::find(open, highlighted) != open.end()) return highlighted;
        return std::unexpected(fmt::format("No open position in {}", symbol));
    }
    if (open.empty()) return std::unexpected(fmt::format("No open position in {}", symbol));
    // Without a usable highlight, exactly one open position is needed.
    if (open.size() > 1)
        return std::unexpected(fmt::format(
            "{} has {} positions — select one in the positions table", symbol, open.size()));
    return open.front();
}

std::expected<HotkeyOrder, std::string> App::plan_hotkey_limit(std::string_view action,
                                                               std::string_view label,
                                                               OrderSide side, double quantity,
                                                               std::optional<double> offset,
                                                               const std::string& symbol) const {
    const std::optional<LimitPrice> price = quote_price(symbol, side, offset);
    // "press r" points the user at refresh, which fetches positions and orders again.
    if (!price) return std::unexpected(fmt::format("No quote for {} — press r", symbol));
    // Built only for an open debug log: it is on the key's way to the order.
    std::string debug_line;
    if (debug_sink_open())
        debug_line = fmt::format("hotkey {} {} x{} @ {}\n", action, outside_text(symbol),
                                 shortest_decimal_text(quantity), price_text(price->value));
    return HotkeyOrder{.label = label,
                       .order = {.request = {.symbol = symbol,
                                             .side = side,
                                             .type = OrderType::Limit,
                                             .quantity = quantity,
                                             .limit_price = price->value},
                                 .debug_line = std::move(debug_line)}};
}

std::expected<HotkeyOrder, std::string> App::plan_limit_buy(const HotkeyBinding& binding,
                                                            const std::string& symbol) const {
    // A binding without a quantity buys one unit.
    return plan_hotkey_limit(binding.action, "Buy", OrderSide::Buy, binding.quantity.value_or(1.0),
                             binding.price_offset, symbol);
}

std::expected<HotkeyOrder, std::string> App::plan_limit_sell(const HotkeyBinding& binding,
                                                             const std::string& symbol) const {
    return plan_hotkey_limit(binding.action, "Sell", OrderSide::Sell,
                             binding.quantity.value_or(1.0), binding.price_offset, symbol);
}

std::expected<HotkeyOrder, std::string> App::plan_close_half(const HotkeyBinding& binding,
                                                             const std::string& symbol) const {
    const std::vector<const Position*> open = open_positions(symbol);
    if (open.empty()) return std::unexpected(fmt::format("No open position in {}", symbol));
    // An order's leg names no position, so with two the server would pick one.
    if (open.size() > 1)
        return std::unexpected(fmt::format("{} has {} positions — use x to close one by its code",
                                           symbol, open.size()));
    const double held = open.front()->quantity.value_or(0.0);
    const double size = std::fabs(held);
    // At least 1, but never more than is held: half of 0.4 closes 0.4, not a short of 1.
    const double quantity = std::fmin(size, std::fmax(size * 0.5, 1.0));
    std::expected<HotkeyOrder, std::string> planned =
        plan_hotkey_limit(binding.action, "Close ½", held < 0 ? OrderSide::Buy : OrderSide::Sell,
                          quantity, std::nullopt, symbol);
    // Sent as opening, it would add a position on an account that holds both sides.
    if (planned) planned->order.request.position_effect = "CLOSING";
    return planned;
}

void App::hotkey_close_position(const HotkeyBinding&, const std::string& symbol) {
    // Closing names the account, so it is refused until an account is current.
    if (!state_.current_account) {
        status_ = kNoAccountStatus;
        return;
    }
    const std::expected<const Position*, std::string> position = position_to_close(symbol);
    if (!position) {
        status_ = position.error();
        return;
    }
    // The debug line goes out before the broker call, so it is written even if the close fails.
    write_debug_sink(fmt::format("hotkey close_position {}\n", outside_text(symbol)));
    if (auto reply = broker_->close_position(current_account_id_or_empty(),
                                             position_close_code(**position), symbol)) {
        set_outcome(after_stream_note(fmt::format("Closing {}", symbol)));
    } else {
        set_outcome(fmt::format("Close error: {}", reply.error().display()));
    }
}

}  // namespace ostrelin::tui
