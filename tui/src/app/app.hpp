#pragma once
// The front end's whole state, owned by the UI thread, and its key handlers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/detail/key_pattern.hpp"
#include "app/hotkey_actions.hpp"
#include "app/row_anchor.hpp"
#include "app/steady_clock.hpp"
#include "broker.hpp"
#include "broker_update.hpp"
#include "config/config.hpp"
#include "connect/connect_worker.hpp"
#include "draw/screen_view.hpp"
#include "forms/config_form.hpp"
#include "forms/order_form.hpp"
#include "journal/order_journal.hpp"
#include "log_sink.hpp"
#include "orders/order_book.hpp"
#include "records.hpp"
#include "state.hpp"
#include "term/key.hpp"
#include "term/table_state.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

// Longest a turn spends taking updates.
inline constexpr std::chrono::milliseconds kDrainBudget{50};
// How long quit waits for the journal to write what was queued, and how long
// quit and d wait for the first update of an order placed just before.
inline constexpr std::chrono::milliseconds kJournalQuitWait{3000};

// How long after the server took a switch its push may take to make the
// account current before the switch is given up.
inline constexpr std::chrono::seconds kSwitchConfirmWait{10};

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
    // What an order, cancel or close says while no account is current.
    static constexpr std::string_view kNoAccountStatus =
        "No current account — press a to choose one";

    // The start-up App: refresh_ms from the configuration, the form as given.
    App(Config config, ConfigForm form);
    // The same, with the deadlines read from `clock`.
    App(Config config, ConfigForm form, const SteadyClock& clock);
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
    // The footer's key help: what the normal-mode key table says of each key.
    static std::span<const KeyHelp> key_help();

    // Copies of the map's orders, newest first.
    std::vector<Order> sorted_orders() const;
    // The order of the selected orders-table row, if that row exists.
    const Order* selected_order() const;
    // Merges the orders that reached the state since the last call into the
    // order map, for at most kDrainBudget; the rest waits for the next call.
    void sync_orders();
    // Ask (buy) or bid (sell), else last, plus the offset, rounded to the
    // decimals of the quote or the offset, whichever has more (at most 8);
    // nullopt without a price. The one price rule of the hotkeys and of the
    // Order Entry prefill.
    std::optional<LimitPrice> quote_price(std::string_view symbol, OrderSide side,
                                          std::optional<double> offset) const;
    // Works out ahead the limit prices that the order-placing hotkeys would
    // take from the active symbol's quote as it stands, so that a key finds
    // them; quote_price gives the same with or without. Each turn, before the
    // wait for a key.
    void price_hotkeys();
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

    // Keeps the stream open until every order placed on this connection
    // whose reply gave its id has had an update (within kJournalQuitWait of
    // the first d, or of now), so the journal has them, then ends the
    // connection; the status names the orders whose update never came.
    void disconnect();
    // Each turn: ends the connection once a d that waits has what it waited
    // for, its time is up or the stream has ended.
    void poll_disconnect();
    // A d is waiting for the updates of placed orders; the screen is still
    // drawn and only q acts.
    bool disconnecting() const { return disconnect_due_.has_value(); }
    // After each order the broker accepted: one whose reply gave its id is
    // waited for at d and quit.
    void note_placed(const PlacedOrder& placed);
    // After disconnect at quit: waits (bounded) until the journal threads
    // have written what was queued before their Stop; rows still unwritten
    // then go to the kept-rows file. `log` is told which placed orders had
    // no update and what was kept.
    void wait_for_journal(std::chrono::milliseconds limit, LogSink& log = stderr_sink());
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
    // A row of the normal-mode key table.
    struct NormalKey;
    static std::span<const NormalKey> normal_keys();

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
    // The account current at connect and the STOCK route the connect found
    // for it: its orders' route while the state holds none of its own.
    std::optional<std::string> connect_account_;
    std::optional<std::string> connect_route_;

    // A switch the server took whose account is not current yet. Nothing new
    // is traded meanwhile: it would go to the account about to be left.
    struct PendingSwitch {
        std::string target;
        std::chrono::steady_clock::time_point deadline;
    };
    std::optional<PendingSwitch> pending_switch_;
    const SteadyClock* clock_ = &system_steady_clock();

    // The status line's text when a key (or a pushed rejection) set it to an
    // order's, cancel's or close's outcome; this_turn until the next drain
    // ends. Another status replaces the text, so the two then differ.
    struct Outcome {
        std::string text;
        bool this_turn = true;
    };
    std::optional<Outcome> outcome_;
    // The Order Entry popup's message when it is the outcome of its last send.
    std::optional<Outcome> form_outcome_;
    // A "Stream ended…" notice of the stream thread, for end_stream to show.
    std::optional<std::string> stream_end_notice_;

    // Present while a journal thread runs for this connection.
    Sender<OrderLogMessage> logger_tx_;
    // Ids of orders placed on this connection, until each one's first update.
    std::vector<std::string> awaited_orders_;
    // Placed orders of this run whose update never came before their
    // connection ended; named after quit.
    std::vector<std::string> unjournaled_orders_;
    // While a d waits for awaited_orders_: when it stops waiting.
    std::optional<std::chrono::steady_clock::time_point> disconnect_due_;
    std::chrono::milliseconds order_update_wait_ = kJournalQuitWait;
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
    // A quote price with an offset and the limit price quote_price makes of them.
    struct OffsetPrice {
        double price;
        std::optional<double> offset;
        LimitPrice limit;
    };
    // From the last price_hotkeys: the decimals and the rounded sum are the
    // costly part of pricing an order, on the key's way to the broker.
    std::vector<OffsetPrice> hotkey_prices_;
    // quote_price's limit for a quote price and an offset.
    LimitPrice limit_price(double price, std::optional<double> offset) const;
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
    // send_orders_to_logger while a journal thread runs; the orders named
    // are no longer awaited.
    void journal_orders(const SharedOrders& orders);
    void note_updates(const std::vector<SharedOrder>& orders);
    // Journals the orders and applies them, one shared copy of each for both.
    void take_orders(update::Orders orders);
    // "Disconnecting — waiting for {n} order updates".
    std::string waiting_status() const;
    // For d: starts the wait for the updates of placed orders and says so;
    // false when there are none to wait for.
    bool wait_for_placed_orders();
    void start_order_logger();
    // Stop to the journal thread once the awaited updates and the ones
    // trailing them came (bounded), then its sending end released; the ids
    // still awaited then.
    std::vector<std::string> stop_order_logger();
    // Orders whose update never came: the status names them, and so does
    // standard error after quit.
    void note_unjournaled(const std::vector<std::string>& ids);
    // One update from the stream: journaled, said and applied.
    void take_update(BrokerUpdate update, std::chrono::steady_clock::time_point deadline);
    // Once per connection: the badge and status say so, and quotes are dropped.
    // An outcome set since the last drain stays readable in the status.
    void end_stream();
    // After the current account changed: the old account's orders, both
    // selections and the active symbol go.
    void clear_account_view();
    // The current account changed from `old_id` while updates were taken:
    // the view is cleared, a pending switch to it is done, an open Order
    // Entry closes, the status says so and the new account's orders are asked for.
    void follow_account_change(const std::optional<std::string>& old_id);
    // The switch given up once its wait is over without the account current.
    void expire_pending_switch();
    // The day's orders of the account current now; a failure goes to the debug sink only.
    void request_todays_orders();
    // The refusal of whatever would start blind: after the stream ended nothing
    // of it would show; while a switch is pending it would act on the account
    // about to be left.
    std::optional<std::string> blind_refusal() const;
    // The order gate's refusals before an order is built, in their order: not
    // connected, stream ended, switch pending, no current account, live account.
    std::optional<std::string> new_order_refusal() const;
    // The one road of a new order to the broker: new_order_refusal, then the
    // order `build` makes (or its own refusal), then its price and quantity
    // (finite and above 0); then the current account and its route are filled
    // in and Broker::place_order is called.
    GateResult send_new_order(const std::function<std::expected<NewOrder, std::string>()>& build);
    // The route of an order to `account_id`: its STOCK default route, else the
    // connect's route when it is the connect's account, else none.
    std::optional<std::string> order_route_for(const std::string& account_id) const;
    // The status set to an order's, cancel's or close's outcome.
    void set_outcome(std::string text);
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
    void cancel_selected_order();
    void close_selected_position();
    // Runs a hotkey action of either kind on the active symbol.
    void run_hotkey_action(const HotkeyAction& action, const HotkeyBinding& binding);
    std::expected<HotkeyOrder, std::string> plan_limit_buy(const HotkeyBinding& binding,
                                                           const std::string& symbol) const;
    std::expected<HotkeyOrder, std::string> plan_limit_sell(const HotkeyBinding& binding,
                                                            const std::string& symbol) const;
    std::expected<HotkeyOrder, std::string> plan_close_half(const HotkeyBinding& binding,
                                                            const std::string& symbol) const;
    void hotkey_close_position(const HotkeyBinding& binding, const std::string& symbol);
    // The limit order of limit_buy, limit_sell and close_half, priced off the quote.
    std::expected<HotkeyOrder, std::string> plan_hotkey_limit(std::string_view action,
                                                              std::string_view label,
                                                              OrderSide side, double quantity,
                                                              std::optional<double> offset,
                                                              const std::string& symbol) const;
    // The position a close hotkey acts on: the highlighted one when the
    // positions table has the focus and its row is in `symbol`, else the
    // symbol's one open position; otherwise what to say instead.
    std::expected<const Position*, std::string> position_to_close(const std::string& symbol) const;
    // The visible positions in `symbol` with a quantity neither 0, absent nor NaN.
    std::vector<const Position*> open_positions(const std::string& symbol) const;
    void open_switch_account();
    void move_selection(bool up);
    void switch_focus();
    void switch_to_highlighted_account();
    void send_order_form();
    // The order form's price from its symbol's quote by quote_price; empty
    // without a price above 0.
    void prefill_price();
    void save_config_form();
    std::optional<std::string> selected_row_symbol() const;
    std::string current_account_id_or_empty() const;
};

}  // namespace ostrelin::tui
