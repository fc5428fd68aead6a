#pragma once
// The Order Entry popup's form.

#include <cstdint>
#include <string>
#include <string_view>

#include "order_request.hpp"

namespace ostrelin::tui {

// The focusable entries, in Tab order.
enum class OrderField : std::uint8_t { Symbol, Quantity, Price, Side, Type, Tif };

struct OrderForm {
    std::string symbol;
    std::string quantity;
    std::string price;
    // The popup's message line.
    std::string message;
    OrderSide side = OrderSide::Buy;
    OrderType order_type = OrderType::Limit;
    TimeInForce tif = TimeInForce::Day;
    OrderField field = OrderField::Symbol;
    // Set once the user types or deletes in the price entry; until then the
    // price is the quote's and follows the symbol.
    bool price_typed = false;

    // The symbol without surrounding blanks: what is subscribed, looked up and sent.
    std::string_view trimmed_symbol() const;
    // Flips the focused choice (Side, Type or TIF); nothing on text entries.
    void toggle();
    // The focused text entry, or nullptr on a choice.
    std::string* focused_text();

    bool operator==(const OrderForm&) const = default;
};

}  // namespace ostrelin::tui
