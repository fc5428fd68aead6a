#pragma once
// A new order on its way through the order gate, and what the gate answers.

#include <string>
#include <string_view>
#include <variant>

#include "broker.hpp"
#include "order_request.hpp"

namespace ostrelin::tui {

// A new order as the key that makes it builds it; the gate fills in the
// account and the route.
struct NewOrder {
    OrderRequest request;
    // Written to the debug sink just before the order goes out; empty: none.
    std::string debug_line;
};

// A hotkey's new order and the word its status starts with ("Buy", "Sell", "Close ½").
struct HotkeyOrder {
    std::string_view label;
    NewOrder order;
};

// Why nothing was sent, in the words the trader reads.
struct Refusal {
    std::string text;
};

// The gate's answer: a refusal, or the broker's reply to the order sent.
using GateResult = std::variant<Refusal, Result<PlacedOrder>>;

}  // namespace ostrelin::tui
