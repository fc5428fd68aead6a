#pragma once
// The actions a hotkey binding's `action` text can name, one row each, so a
// new action is one row of App::hotkey_actions().

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "app/new_order.hpp"
#include "config/config.hpp"

namespace ostrelin::tui {

class App;

// Builds the new order of an action on the symbol, or says why there is none.
// The order gate sends what it builds or refuses it, so an action of this
// kind cannot reach the broker past the gate's refusals.
using PlanNewOrder = std::expected<HotkeyOrder, std::string> (App::*)(
    const HotkeyBinding&, const std::string& symbol) const;
// Closes what is held in the symbol: it reduces risk, so neither the stream's
// end nor a live account nor a pending switch refuses it.
using ClosePosition = void (App::*)(const HotkeyBinding&, const std::string& symbol);

struct HotkeyAction {
    std::string_view name;
    // The quote line's hint after the key label.
    std::string (*label)(const HotkeyBinding&);
    std::variant<PlanNewOrder, ClosePosition> run;
};

// True when the action's row builds a new order (so the order gate decides).
bool places_new_order(const HotkeyAction& action);

// The row named `name`, or nullptr.
const HotkeyAction* find_hotkey_action(std::string_view name);

// The row's label for the binding, or the action text itself when no row names it.
std::string hotkey_action_label(const HotkeyBinding& binding);

}  // namespace ostrelin::tui
