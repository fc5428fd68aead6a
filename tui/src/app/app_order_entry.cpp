/*
 * Drives the Order Entry popup from opening to sending. open_order_entry needs a broker and a live
 * stream; it resets the form to the selected row's symbol, or else the active symbol, and
 * subscribes to that symbol's quotes. handle_order_entry_key edits the focused field for each key,
 * then fills in the price from the quote again unless the user typed one. send_order_form checks
 * the symbol, the quantity and, for limit orders, the price, then places the order. The filled-in
 * price is the ask for a buy and the bid for a sell, or the last trade when that side is missing.
 */
#include <fmt/format.h>

#include "app/app.hpp"
#include "forms/text_edit.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

using term::KeyKind;

// Cycles through the six fields. Stepping backwards adds kCount - 1 rather than subtracting 1, so
// the modulo never sees a negative number: from index 0, (0 + 5) % 6 = 5, the last field.
OrderField step_field(OrderField field, bool backwards) {
    constexpr int kCount = 6;
    const int index = static_cast<int>(field);
    return static_cast<OrderField>((index + (backwards ? kCount - 1 : 1)) % kCount);
}

bool is_ascii_lower(char32_t ch) { return ch >= U'a' && ch <= U'z'; }
bool is_number_char(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U'.'; }

}  // namespace

void App::prefill_price() {
    OrderForm& form = order_form_;
    // Cleared first, so an unknown symbol or a quote with no price leaves no stale price from the
    // previous symbol.
    form.price.clear();
    const auto quote = state_.quotes.find(std::string(form.trimmed_symbol()));
    if (quote == state_.quotes.end()) return;
    const std::optional<double>& side_price =
        form.side == OrderSide::Buy ? quote->second.ask : quote->second.bid;
    // Example: a buy with ask 101.5 gives "101.50". A sell with no bid but a last trade of 99
    // gives "99.00".
    const std::optional<double> price = side_price ? side_price : quote->second.last;
    if (price) form.price = fmt::format("{:.2f}", *price);
}

void App::open_order_entry(OrderSide side) {
    if (!broker_) {
        status_ = "Not connected — press c to connect";
        return;
    }
    if (stream_ended_) {
        status_ = kStreamEndedStatus;
        return;
    }
    // A highlighted row wins over the active symbol, and an empty result from both leaves the
    // symbol blank.
    std::string symbol = selected_row_symbol().value_or("");
    if (symbol.empty()) symbol = active_symbol_.value_or("");
    order_form_ = OrderForm{};
    order_form_.side = side;
    if (!symbol.empty()) {
        order_form_.symbol = symbol;
        // With a symbol already known, focus skips past it to the quantity field.
        order_form_.field = OrderField::Quantity;
        prefill_price();
        (void)broker_->subscribe_quotes({std::string(order_form_.trimmed_symbol())});
    }
    mode_ = Mode::OrderEntry;
}

void App::handle_order_entry_key(term::KeyCode code, term::Modifiers modifiers) {
    OrderForm& form = order_form_;
    // Taken before the key is applied, so the check at the end can tell whether this key changed
    // the symbol.
    const std::string symbol_before(form.trimmed_symbol());
    const bool on_price = form.field == OrderField::Price;
    switch (code.kind) {
        case KeyKind::Esc: mode_ = Mode::Normal; return;
        case KeyKind::Enter: send_order_form(); return;
        case KeyKind::Tab:
        case KeyKind::BackTab:
            // Leaving a typed symbol subscribes to its quotes, so a quote can arrive later for
            // prefill_price to use.
            if (form.field == OrderField::Symbol && !symbol_before.empty() && broker_) {
                (void)broker_->subscribe_quotes({symbol_before});
            }
            form.field = step_field(
                form.field, code.kind == KeyKind::BackTab || (modifiers & term::kShift) != 0);
            break;
        case KeyKind::Left:
        case KeyKind::Right: form.toggle(); break;
        case KeyKind::Backspace:
            // Deleting from a non-empty price counts as typing it, so quotes stop overwriting the
            // user's edit.
            if (on_price && !form.price.empty()) form.price_typed = true;
            if (std::string* text = form.focused_text()) pop_utf8(*text);
            break;
        case KeyKind::Char:
            if (form.field == OrderField::Symbol) {
                // Lowercase ASCII is upper-cased: 'a' becomes 'A'. Every other character goes in
                // as it is.
                append_utf8(form.symbol, is_ascii_lower(code.ch) ? code.ch - U'a' + U'A' : code.ch);
            } else if (form.field == OrderField::Quantity || on_price) {
                // Only digits and '.' are accepted here. Any other character is dropped, so "1x2"
                // typed in full reads as "12".
                if (is_number_char(code.ch)) {
                    append_utf8(*form.focused_text(), code.ch);
                    if (on_price) form.price_typed = true;
                }
            } else if (code.ch == U' ') {
                form.toggle();
            }
            break;
        default: break;
    }
    // A quote's price follows the symbol it was taken for; a typed one stays.
    if (!form.price_typed && (form.price.empty() || form.trimmed_symbol() != symbol_before)) {
        prefill_price();
    }
}

void App::send_order_form() {
    OrderForm& form = order_form_;
    if (!broker_) {
        form.message = "Not connected";
        return;
    }
    if (std::optional<std::string> refusal = new_order_refusal()) {
        form.message = std::move(*refusal);
        return;
    }
    const std::string symbol(form.trimmed_symbol());
    if (symbol.empty()) {
        form.message = "Enter symbol";
        return;
    }
    // The negated comparison also rejects NaN, because NaN > 0 is false.
    const std::optional<double> quantity = parse_float(form.quantity);
    if (!quantity || !(*quantity > 0.0)) {
        form.message = "Enter valid quantity";
        return;
    }
    std::optional<double> limit_price;
    // Only a limit order needs a price, so a market order goes out with limit_price empty.
    if (form.order_type == OrderType::Limit) {
        limit_price = parse_float(form.price);
        if (!limit_price || !(*limit_price > 0.0)) {
            form.message = "Enter valid price";
            return;
        }
    }
    auto reply = broker_->place_order({.account_id = current_account_id_or_empty(),
                                       .symbol = symbol,
                                       .side = form.side,
                                       .type = form.order_type,
                                       .quantity = *quantity,
                                       .limit_price = limit_price,
                                       .time_in_force = form.tif});
    // note_placed runs only on success. Either way the form's message shows the reply text or the
    // error.
    if (reply) note_placed(*reply);
    form.message = reply ? fmt::format("Sent: {}", reply->reply)
                         : fmt::format("Error: {}", reply.error().display());
}

}  // namespace ostrelin::tui
