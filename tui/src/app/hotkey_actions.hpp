#pragma once
// The actions a hotkey binding's `action` text can name, one row each, so a
// new action is one row of App::hotkey_actions().

#include <string>
#include <string_view>

#include "config/config.hpp"

namespace ostrelin::tui {

class App;

struct HotkeyAction {
    std::string_view name;
    // The quote line's hint after the key label.
    std::string (*label)(const HotkeyBinding&);
    // Sends a new order: refused after the stream ended, and on a live account
    // without allow_live.
    bool new_order;
    // Runs the action on the active symbol.
    void (App::*run)(const HotkeyBinding&, const std::string& symbol);
};

// The row named `name`, or nullptr.
const HotkeyAction* find_hotkey_action(std::string_view name);

// The row's label for the binding, or the action text itself when no row names it.
std::string hotkey_action_label(const HotkeyBinding& binding);

}  // namespace ostrelin::tui
