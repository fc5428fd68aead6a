#pragma once
// The front end's whole state, owned by the UI thread, and its key handlers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/detail/key_pattern.hpp"
#include "app/hotkey_actions.hpp"
#include "app/row_anchor.hpp"
#include "broker.hpp"
#include "broker_update.hpp"
#include "config/config.hpp"
#include "connect/connect_worker.hpp"
#include "draw/screen_view.hpp"
#include "forms/config_form.hpp"
#include "forms/order_form.hpp"
#include "journal/order_journal.hpp"
#include "orders/order_book.hpp"
#include "records.hpp"
#include "state.hpp"
#include "term/key.hpp"
#include "term/table_state.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

// Longest a turn spends taking updates.
inline constexpr std::chrono::milliseconds kDrainBudget{50};

// A hotkey's limit price as sent, and the decimals it was rounded to.
struct LimitPrice {
    double value = 0;
    int decimals = 0;
};

class App {
public:
    // What a key that would trade blind says while the header shows STREAM ENDED.
    static constexpr std::string_view kStreamEndedStatus =
        "Stream ended — press d, then c to connect again";

    // The start-up App: refresh_ms from the configuration, the form as given.
    App(Config config, ConfigForm form);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Normal-mode keys; true means quit.
    bool handle_key(term::KeyCode code, term::Modifiers modifiers);
    // Hands one key press to the handler of `mode`; true means quit.
    bool dispatch_key(term::KeyCode code, term::Modifiers modifiers);
    void handle_order_entry_key(term::KeyCode code, term::Modifiers modifiers);
    void handle_switch_account_key(term::KeyCode code);
    void handle_config_key(term::KeyCode code, term::Modifiers modifiers);
    // Looks up the configured hotkeys for a key that normal mode does not handle.
    void handle_hotkey(term::KeyCode code, term::Modifiers modifiers);
    // Every hotkey action, one row each.
    static std::span<const HotkeyAction> hotkey_actions();

    // Copies of the map's orders, newest first.
    std::vector<Order> sorted_orders() const;
    // The order of the selected orders-table row, if that row exists.
    const Order* selected_order() const;
    // Merges the orders that reached the state since the last call into the
    // order map, for at most kDrainBudget; the rest waits for the next call.
    void sync_orders();
    // Ask (buy) or bid (sell), else last, plus the offset, rounded to the
    // decimals of the quote or the offset, whichever has more (at most 8);
    // nullopt without a price.
    std::optional<LimitPrice> quote_price(std::string_view symbol, OrderSide side,
                                          std::optional<double> offset) const;
    void open_order_entry(OrderSide side);

    // Steps 1-5 of a run-loop turn (everything before drawing).
    void poll_connect();
    // Takes waiting updates and merges their orders into the order map until
    // the channel is empty or `budget` has passed; the rest waits for the next
    // turn, so neither a flood nor one huge message keeps the turn from
    // drawing and reading keys.
    void drain_updates(std::chrono::milliseconds budget = kDrainBudget);
    void clamp_selections();
    void follow_active_symbol();

    // What step 6 draws. The tables' states stay writable: the widgets keep
    // their scroll offsets and drawn rows in them.
    ScreenView view();

    void disconnect();
    // After disconnect at quit: waits (bounded) until the journal threads
    // have written what was queued before their Stop; rows still unwritten
    // then go to the kept-rows file. Standard error says what was kept.
    void wait_for_journal(std::chrono::milliseconds limit);
    // Each stop of the recording and each report of kept rows, in the status
    // line and the debug log.
    void report_journal_error();
    // True while the latest journal (or an earlier one still running) is not
    // writing its rows.
    bool journal_off() const;

    // Account state of the current connection.
    const State& state() const { return state_; }
    // Every order seen on this connection, by order key.
    const OrderBook& order_map() const { return order_map_; }
    const term::TableState& positions_table() const { return positions_table_; }
    // Rows in the order of the order map's rows.
    const term::TableState& orders_table() const { return orders_table_; }
    bool focus_orders() const { return focus_orders_; }
    const std::optional<std::string>& active_symbol() const { return active_symbol_; }
    Mode mode() const { return mode_; }
    const OrderForm& order_form() const { return order_form_; }
    const ConfigForm& config_form() const { return config_form_; }
    std::size_t account_index() const { return account_index_; }
    const std::string& status() const { return status_; }
    const Config& config() const { return config_; }
    std::uint64_t refresh_ms() const { return refresh_ms_; }
    // A broker is held.
    bool connected() const { return broker_ != nullptr; }
    // A connect worker runs.
    bool connecting() const { return connecting_; }
    const std::string& broker_name() const { return broker_name_; }
    // The update channel closed while the broker is still held.
    bool stream_ended() const { return stream_ended_; }
    // The broker said its own link to the market is down (and not back yet).
    bool link_lost() const { return link_lost_; }

private:
    friend class AppTestAccess;

    // The account shown, the order map, both selections and the active
    // symbol change together (clear_account_view), and a vanished selected
    // row leaves no selection (the anchors).
    State state_;
    OrderBook order_map_;
    term::TableState positions_table_;
    term::TableState orders_table_;
    RowAnchor positions_anchor_;
    RowAnchor orders_anchor_;
    bool focus_orders_ = false;
    std::optional<std::string> active_symbol_;

    // The connection: disconnected (no broker, not connecting), connecting
    // (connect_rx_ present) or connected (broker_ and stream_rx_ present).
    std::shared_ptr<Broker> broker_;
    std::string broker_name_;
    Receiver<BrokerUpdate> stream_rx_;
    Receiver<ConnectResult> connect_rx_;
    // The latest connect worker, told to stop by disconnect.
    ConnectWorker connect_worker_;
    bool connecting_ = false;
    bool stream_ended_ = false;
    bool link_lost_ = false;
    // The connects the c key runs.
    Connectors connectors_ = default_connectors();

    // Present while a journal thread runs for this connection.
    Sender<OrderLogMessage> logger_tx_;
    // Every journal thread started, the latest last; all are waited for at
    // quit, since one still busy after a reconnect holds rows too.
    std::vector<JournalCompletion> journals_;

    Mode mode_ = Mode::Normal;
    OrderForm order_form_;
    ConfigForm config_form_;
    std::size_t account_index_ = 0;
    std::string status_;
    Config config_;
    // config_.hotkeys as the lookup sees them; parsed again after each change to them.
    std::vector<Hotkey> hotkeys_ = parse_hotkeys(config_.hotkeys);
    std::uint64_t refresh_ms_ = 100;

    // Orders merged since the arrivals were last all merged: a burst, once
    // it reaches kBurstOrders.
    std::size_t backlog_merged_ = 0;
    // A burst was merged: the next drain hands free memory back.
    bool trim_due_ = false;

    // Merges arrived orders, oldest first, until none is left or `deadline`
    // has passed, at least one a call so that a late turn still moves on.
    void sync_orders(std::chrono::steady_clock::time_point deadline);
    // Parses config_.hotkeys for the lookup.
    void load_hotkeys();
    std::optional<std::string> position_row_key(std::size_t index) const;
    std::optional<std::string> order_row_key(std::size_t index) const;
    // send_orders_to_logger while a journal thread runs.
    void journal_orders(const std::string& account_id, const std::vector<Order>& orders);
    void start_order_logger();
    // Stop to the journal thread, then its sending end released.
    void stop_order_logger();
    // Once per connection: the badge and status say so, and quotes are dropped.
    void end_stream();
    // After the current account changed: the old account's orders, both
    // selections and the active symbol go.
    void clear_account_view();
    // Why a new order may not go out now, or nullopt: after the stream ended
    // nothing of it would show, and without allow_live only paper accounts trade.
    std::optional<std::string> new_order_refusal() const;
    // A risk-reducing key's success status; after the stream ended it says
    // the table will not show the outcome.
    std::string after_stream_note(std::string status) const;
    void start_connect();
    // "Not connected" when there is nothing to disconnect.
    void disconnect_if_connected();
    // A fresh form from config, in the Configuration popup.
    void open_configuration();
    void refresh();
    void cancel_or_close();
    void hotkey_limit_buy(const HotkeyBinding& binding, const std::string& symbol);
    void hotkey_limit_sell(const HotkeyBinding& binding, const std::string& symbol);
    void hotkey_close_half(const HotkeyBinding& binding, const std::string& symbol);
    void hotkey_close_position(const HotkeyBinding& binding, const std::string& symbol);
    // The limit order of limit_buy, limit_sell and close_half, priced off the quote.
    void place_hotkey_limit(std::string_view action, std::string_view label, OrderSide side,
                            double quantity, std::optional<double> offset,
                            const std::string& symbol);
    // The first visible position in `symbol`, unless its quantity is 0, absent or NaN.
    const Position* open_position(const std::string& symbol) const;
    void open_switch_account();
    void move_selection(bool up);
    void switch_focus();
    void switch_to_highlighted_account();
    void send_order_form();
    // The order form's price from its symbol's quote: ask (buy) or bid (sell),
    // else last; empty without one.
    void prefill_price();
    void save_config_form();
    std::optional<std::string> selected_row_symbol() const;
    std::string current_account_id_or_empty() const;
};

}  // namespace ostrelin::tui
