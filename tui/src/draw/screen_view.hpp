#pragma once
// What the screen shows: references into the front end's state, built each
// turn without copying, so drawing needs nothing of the App, its broker or
// its journal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.hpp"
#include "forms/config_form.hpp"
#include "forms/order_form.hpp"
#include "orders/order_book.hpp"
#include "records.hpp"
#include "term/table_state.hpp"

namespace ostrelin::tui {

// Which handler takes the keys, and so which popup is drawn over the screen.
enum class Mode : std::uint8_t { Normal, OrderEntry, SwitchAccount, Configuration };

// A key's text in the footer's key help, and when it shows there.
struct KeyHelp {
    enum Shown : std::uint8_t { kDisconnected = 1, kConnecting = 2, kConnected = 4 };

    // Empty for a key the help does not name.
    std::string_view text;
    // The Shown states, or-ed.
    std::uint8_t shown = 0;

    bool operator==(const KeyHelp&) const = default;
};

struct ScreenView {
    // The connection's account state.
    const std::vector<Account>& accounts;
    const std::optional<Account>& current_account;
    const std::optional<AccountMetrics>& metrics;
    const std::unordered_map<std::string, Quote>& quotes;
    const std::vector<Position>& positions;
    // The orders table's rows, and the realized P&L of its closing orders by order key.
    const OrderBook& orders;
    // The only part drawing changes: the table widgets keep their scroll
    // offset and the rows they drew here.
    term::TableState& positions_table;
    term::TableState& orders_table;
    bool focus_orders;
    const std::optional<std::string>& active_symbol;

    Mode mode;
    const OrderForm& order_form;
    const ConfigForm& config_form;
    // The highlighted row of the Switch Account popup.
    std::size_t account_index;

    // A broker is held.
    bool connected;
    bool connecting;
    bool stream_ended;
    bool link_lost;
    // The configured broker, named in the header while none is held.
    BrokerType broker_type;
    std::string_view broker_name;

    std::string_view status;
    // The normal-mode keys' help, in the key table's order.
    std::span<const KeyHelp> key_help;
    bool journal_off;
    // The configured bindings, each hinted with its action's label.
    std::span<const HotkeyBinding> hotkeys;
    std::string (*hotkey_label)(const HotkeyBinding&);
    std::string_view version;
};

}  // namespace ostrelin::tui
