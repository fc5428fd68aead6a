/*
 * Handles keyboard input. dispatch_key picks a handler by mode, and in normal mode handle_key
 * looks the key up in the fixed normal_keys table, passing unmatched keys on to the configured
 * hotkeys. The same table gives the footer its key help, in table order. The remaining methods are
 * the normal-mode actions: selection and focus in the positions and orders tables, connecting and
 * disconnecting, account switching, refresh, and cancelling the highlighted order or closing the
 * highlighted position. Actions report problems through status_ rather than failing.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "debug/debug_sink.hpp"
#include "orders/order_window.hpp"
#include "orders/realized_pnl.hpp"
#include "orders_by_account.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

namespace {

using term::KeyKind;

// The status when it is a final one, else null.
const std::string* finished_status(const std::optional<std::string>& status) {
    if (!status || !is_finished_status(*status)) return nullptr;
    return &*status;
}

}  // namespace

bool App::dispatch_key(term::KeyCode code, term::Modifiers modifiers) {
    // Nothing new may start on a connection that is going.
    if (disconnecting()) return code == term::KeyCode::character(U'q');
    switch (mode_) {
        // Only normal mode can return true; the other modes' handlers never quit.
        case Mode::Normal: return handle_key(code, modifiers);
        case Mode::OrderEntry: handle_order_entry_key(code, modifiers); break;
        case Mode::SwitchAccount: handle_switch_account_key(code); break;
        case Mode::Configuration: handle_config_key(code, modifiers); break;
    }
    return false;
}

// run is a plain function pointer, so the table can be a constexpr array. handle_key returns quits
// as its own result.
struct App::NormalKey {
    term::KeyCode key;
    void (*run)(App&);
    // What the footer says of the key.
    KeyHelp help = {};
    bool quits = false;
};

std::span<const App::NormalKey> App::normal_keys() {
    constexpr auto ch = term::KeyCode::character;
    constexpr auto named = term::KeyCode::named;
    constexpr std::uint8_t kConnected = KeyHelp::kConnected;
    constexpr std::uint8_t kDisconnected = KeyHelp::kDisconnected;
    // The help flags mark which connection states show a key in the footer, and kAlways covers all
    // three.
    constexpr std::uint8_t kAlways = kDisconnected | KeyHelp::kConnecting | kConnected;
    // Found by key alone, so Ctrl+c connects like c; every other key is a
    // hotkey. The footer names the keys in this order.
    static constexpr NormalKey kNormalKeys[] = {
        {named(KeyKind::Up),
         [](App& app) { app.move_selection(true); },
         {"↑↓/jk:select", kConnected}},
        {ch(U'k'), [](App& app) { app.move_selection(true); }},
        {named(KeyKind::Down), [](App& app) { app.move_selection(false); }},
        {ch(U'j'), [](App& app) { app.move_selection(false); }},
        {named(KeyKind::Tab), [](App& app) { app.switch_focus(); }, {"Tab:focus", kConnected}},
        {ch(U'b'), [](App& app) { app.open_order_entry(OrderSide::Buy); }, {"b:buy", kConnected}},
        {ch(U's'), [](App& app) { app.open_order_entry(OrderSide::Sell); }, {"s:sell", kConnected}},
        {ch(U'x'), [](App& app) { app.cancel_or_close(); }, {"x:close/cancel", kConnected}},
        {ch(U'a'), [](App& app) { app.open_switch_account(); }, {"a:accounts", kConnected}},
        {ch(U'r'), [](App& app) { app.refresh(); }, {"r:refresh", kConnected}},
        {ch(U'c'), [](App& app) { app.start_connect(); }, {"c:connect", kDisconnected}},
        {ch(U'd'), [](App& app) { app.disconnect_if_connected(); }},
        {named(KeyKind::Esc),
         [](App& app) { app.open_configuration(); },
         {"Esc:config", kDisconnected | kConnected}},
        // The run loop disconnects and gives the terminal back.
        {ch(U'q'), [](App&) {}, {"q:quit", kAlways}, true},
    };
    return kNormalKeys;
}

std::span<const KeyHelp> App::key_help() {
    // The help is built once, on the first call, from the fixed table.
    static const std::vector<KeyHelp> help = [] {
        std::vector<KeyHelp> texts;
        for (const NormalKey& key : normal_keys()) texts.push_back(key.help);
        return texts;
    }();
    return help;
}

bool App::handle_key(term::KeyCode code, term::Modifiers modifiers) {
    const std::span<const NormalKey> keys = normal_keys();
    // Modifiers are ignored in this lookup. Only unmatched keys reach the hotkeys, and the
    // modifiers go with them.
    const auto found = std::ranges::find(keys, code, &NormalKey::key);
    if (found == keys.end()) {
        handle_hotkey(code, modifiers);
        return false;
    }
    found->run(*this);
    return found->quits;
}

void App::disconnect_if_connected() {
    if (!broker_ && !connecting_) {
        status_ = "Not connected";
        return;
    }
    // Orders still awaiting their first update can put off the disconnect; otherwise it happens at
    // once.
    if (!wait_for_placed_orders()) disconnect();
}

void App::open_configuration() {
    // The form is rebuilt from the saved config each time, so edits left unsaved earlier are
    // dropped.
    config_form_ = ConfigForm::from_config(config_);
    mode_ = Mode::Configuration;
}

void App::move_selection(bool up) {
    term::TableState& table = focus_orders_ ? orders_table_ : positions_table_;
    const std::size_t rows = focus_orders_ ? order_map_.size() : state_.positions.size();
    if (rows == 0) return;
    const RowAnchor& anchor = focus_orders_ ? orders_anchor_ : positions_anchor_;
    // Only with no selection can the anchor give a row near the one that was lost.
    const std::optional<std::size_t> after_loss =
        table.selected ? std::nullopt : anchor.row_after_loss(up, rows);
    if (after_loss) {
        table.select(after_loss);
    } else if (up) {
        const std::size_t i = table.selected.value_or(0);
        // With 3 rows, up from row 0 wraps to row 2. With no selection and no anchor row, up picks
        // the last row.
        table.select(i == 0 ? rows - 1 : i - 1);
    } else {
        // Down from row 2 of 3 wraps to row 0. With no selection, down picks row 1 % rows.
        table.select((table.selected.value_or(0) + 1) % rows);
    }
}

void App::switch_focus() {
    focus_orders_ = !focus_orders_;
    term::TableState& table = focus_orders_ ? orders_table_ : positions_table_;
    const std::size_t rows = focus_orders_ ? order_map_.size() : state_.positions.size();
    // An existing selection is kept; an empty table stays unselected.
    if (!table.selected && rows > 0) table.select(0);
}

void App::open_switch_account() {
    if (!broker_) {
        status_ = "Not connected";
        return;
    }
    // Any refusal text from blind_refusal blocks the switch.
    if (std::optional<std::string> refusal = blind_refusal()) {
        status_ = std::move(*refusal);
        return;
    }
    if (state_.accounts.empty()) {
        status_ = "No accounts available";
        return;
    }
    if (state_.current_account) {
        const auto& accounts = state_.accounts;
        const auto found = std::ranges::find_if(
            accounts, [&](const Account& a) { return a.id == state_.current_account->id; });
        // The popup opens on the current account, or on row 0 if that account is not listed. With
        // no current account, the previous index is kept.
        account_index_ =
            found == accounts.end() ? 0 : static_cast<std::size_t>(found - accounts.begin());
    }
    mode_ = Mode::SwitchAccount;
}

void App::start_connect() {
    if (broker_ || connecting_) {
        status_ = "Already connected — press d to disconnect";
        return;
    }
    // The worker reports through this channel. connecting_ is set only when the worker was
    // actually spawned.
    auto [tx, rx] = make_channel<ConnectResult>();
    auto worker = spawn_connect_worker(std::move(tx), config_, connectors_);
    if (!worker) {
        status_ = fmt::format("Connection failed: {}", worker.error().message());
        write_debug_sink(fmt::format("connection failed: {}\n", worker.error().message()));
        return;
    }
    connecting_ = true;
    status_ = fmt::format("Connecting to {}…",
                          config_.broker.broker_type == BrokerType::Ibkr ? "IBKR" : "dxTrade");
    connect_worker_ = std::move(*worker);
    connect_rx_ = std::move(rx);
}

void App::refresh() {
    if (!broker_) {
        status_ = "Not connected";
        return;
    }
    // Nothing fetched now could reach the screen, or it would be the account
    // about to be left.
    if (std::optional<std::string> refusal = blind_refusal()) {
        status_ = std::move(*refusal);
        return;
    }
    // The id is read once, so positions and orders from this refresh are filed under the same
    // account.
    const std::string account_id = current_account_id_or_empty();
    auto positions = broker_->refresh_positions();
    if (!positions) {
        status_ = fmt::format("Refresh error: {}", positions.error().display());
        return;
    }
    // nullopt: this broker cannot fetch positions, so the table stays as it is;
    // a fetched empty list still empties it.
    if (auto& fetched = *positions)
        state_.apply(update::Positions{account_id, std::move(*fetched)});
    auto orders = broker_->refresh_orders();
    if (!orders) {
        status_ = fmt::format("Refresh error: {}", orders.error().display());
        return;
    }
    // Each order under the account it names, as the stream sends them.
    for (auto& update : orders_by_account(std::move(*orders), account_id))
        take_orders(std::move(update));
    // sync_orders runs after every order batch has been taken in.
    sync_orders();
    const auto [from_ms, to_ms] = today_start_ms();
    // Only the request for today's history is checked here. On failure, the positions and orders
    // already applied stay applied.
    if (auto history = broker_->request_order_history(from_ms, to_ms); !history) {
        const std::string text = history.error().display();
        write_debug_sink(fmt::format("request_order_history failed: {}\n", outside_body(text)));
        status_ = fmt::format("Refresh error: {}", text);
        return;
    }
    status_ = "Refreshed";
}

void App::cancel_or_close() {
    if (!broker_) {
        status_ = "Not connected";
        return;
    }
    // A cancel or close names the account it is for; without one the server would pick.
    if (!state_.current_account) {
        status_ = kNoAccountStatus;
        return;
    }
    // Only the highlighted row is acted on: with none, nothing is guessed.
    if (focus_orders_) {
        cancel_selected_order();
    } else {
        close_selected_position();
    }
}

void App::cancel_selected_order() {
    // No selection maps to an out-of-range index, the same as a stale one, and both are refused.
    const std::size_t index = orders_table_.selected.value_or(order_map_.size());
    if (index >= order_map_.size()) {
        status_ = "No order selected — use ↑↓ to select";
        return;
    }
    const Order& order = order_map_.row(index);
    // Orders in a final status are not sent a cancel.
    if (const std::string* finished = finished_status(order.status)) {
        status_ = fmt::format("Order already {}", *finished);
        return;
    }
    const std::optional<std::string>& id = order_key(order);
    if (!id || id->empty()) {
        status_ = "No order ID";
        return;
    }
    if (auto reply = broker_->cancel_order(current_account_id_or_empty(), *id)) {
        set_outcome(after_stream_note(fmt::format("Cancelling {}", *id)));
    } else if (reply.error().kind() == ErrorKind::Order) {
        // The broker's own words about this order say what to do.
        set_outcome(reply.error().display());
    } else {
        set_outcome(fmt::format("Cancel error: {}", reply.error().display()));
    }
}

void App::close_selected_position() {
    const std::size_t index = positions_table_.selected.value_or(state_.positions.size());
    if (index >= state_.positions.size()) {
        status_ = "No position selected — use ↑↓ to select";
        return;
    }
    const Position& position = state_.positions[index];
    // A position without a symbol gives an empty string here, which is refused below.
    const std::string symbol = position_symbol(position).value_or("");
    if (symbol.empty()) {
        status_ = "No symbol for position";
        return;
    }
    if (auto reply = broker_->close_position(current_account_id_or_empty(),
                                             position_close_code(position), symbol)) {
        set_outcome(after_stream_note(fmt::format("Closing {}", symbol)));
    } else {
        set_outcome(fmt::format("Close error: {}", reply.error().display()));
    }
}

}  // namespace ostrelin::tui
