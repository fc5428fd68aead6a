/*
 * Stands in for the App's broker and surroundings in TUI tests. RecordingBroker logs each call it
 * expects as text in calls, keeps placed orders, and returns whatever its public *_reply fields
 * hold; calls the front end should not make log "unexpected" and return an error. AppFixture
 * builds an App on a ManualClock and, when connected, installs the RecordingBroker through
 * AppTestAccess with paper account A1 current. Turns gives that App an update channel, so a test
 * sends Orders or Positions updates and then calls turn() to run the same drain, sync, clamp and
 * follow steps as the run loop.
 */
#pragma once
// A Broker that records every call and answers with scripted results.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/app_test_access.hpp"
#include "broker.hpp"
#include "order_request.hpp"

namespace ostrelin::testing {

class RecordingBroker final : public Broker {
public:
    // Calls in order, as "name(arg,arg)".
    std::vector<std::string> calls;
    // Every request passed to place_order, in call order; calls records only the name for these.
    std::vector<OrderRequest> orders;

    // Each reply is returned unchanged on every call, so a test sets it before acting to script a
    // success or an Error.
    Result<PlacedOrder> place_reply = PlacedOrder{.reply = "ok-1", .order_id = std::nullopt};
    Result<std::string> cancel_reply = std::string("cancelled");
    Result<std::string> close_reply = std::string("closed");
    Result<void> switch_reply;
    Result<void> subscribe_reply;
    Result<void> history_reply;
    Result<std::optional<std::vector<Position>>> positions_reply = std::vector<Position>{};
    Result<std::vector<Order>> orders_reply = std::vector<Order>{};
    // Runs inside switch_account: what the server pushes while the call blocks.
    std::function<void()> during_switch;

    Result<PlacedOrder> place_order(const OrderRequest& order) override {
        calls.push_back("place_order");
        orders.push_back(order);
        return place_reply;
    }
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) override {
        calls.push_back("cancel_order(" + std::string(account_id) + "," + std::string(order_id) +
                        ")");
        return cancel_reply;
    }
    Result<std::string> close_position(std::string_view account_id, std::string_view code,
                                       std::string_view symbol) override {
        calls.push_back("close_position(" + std::string(account_id) + "," + std::string(code) +
                        "," + std::string(symbol) + ")");
        return close_reply;
    }
    Result<std::vector<SymbolMatch>> search_symbols(std::string_view) override {
        return unexpected_call();
    }
    Result<Instrument> get_instrument(std::string_view) override { return unexpected_call(); }
    Result<void> switch_account(std::string_view account_id) override {
        calls.push_back("switch_account(" + std::string(account_id) + ")");
        // This runs before the reply is returned, so updates sent from here arrive while the App
        // is still waiting inside the switch.
        if (during_switch) during_switch();
        return switch_reply;
    }
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override {
        // Symbols are joined with no separator, so {"AAPL","MSFT"} is recorded as
        // subscribe_quotes(AAPLMSFT).
        std::string call = "subscribe_quotes(";
        for (const auto& s : symbols) call += s;
        calls.push_back(call + ")");
        return subscribe_reply;
    }
    Result<void> subscribe_depth(const std::vector<std::string>&,
                                 const std::vector<std::string>&) override {
        return unexpected_call();
    }
    Result<void> subscribe_time_and_sales(const std::vector<std::string>&,
                                          const std::vector<std::string>&) override {
        return unexpected_call();
    }
    Result<std::optional<std::vector<Position>>> refresh_positions() override {
        calls.push_back("refresh_positions");
        return positions_reply;
    }
    Result<std::vector<Order>> refresh_orders() override {
        calls.push_back("refresh_orders");
        return orders_reply;
    }
    std::string_view broker_name() const override { return "dxtrade"; }
    Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override {
        calls.push_back("request_order_history");
        // Only the latest window is kept; calls records the name without the bounds.
        history_window = {from_ms, to_ms};
        return history_reply;
    }
    Result<void> request_short_locate(std::string_view, std::int64_t) override {
        return unexpected_call();
    }
    Result<void> accept_short_locate(std::string_view) override { return unexpected_call(); }
    Result<void> decline_short_locate(std::string_view) override { return unexpected_call(); }
    void disconnect() override { calls.push_back("disconnect"); }

    std::pair<std::int64_t, std::int64_t> history_window{};

private:
    // Logs "unexpected" so a test can check it never appears in calls. The returned
    // std::unexpected<Error> converts to each Result type above.
    std::unexpected<Error> unexpected_call() {
        calls.push_back("unexpected");
        return fail(Error::io("not called by the front end"));
    }
};

// Only id, status and transaction time are set; every other field keeps its default.
inline Order order(std::string id, std::optional<std::string> status = std::nullopt,
                   std::optional<std::string> time = std::nullopt) {
    Order o;
    o.orderId = std::move(id);
    o.status = std::move(status);
    o.transactionTime = std::move(time);
    return o;
}

inline Position position(std::string symbol, double quantity) {
    Position p;
    p.symbol = std::move(symbol);
    p.quantity = quantity;
    return p;
}

// A nullopt paper flag leaves it unknown whether the account is paper or live.
inline Account account(std::string id, std::optional<bool> paper) {
    Account a;
    a.id = std::move(id);
    a.paper_money = paper;
    return a;
}

// The App's deadlines read this; a test moves it on by hand.
class ManualClock final : public tui::SteadyClock {
public:
    std::chrono::steady_clock::time_point now() const override { return now_; }
    void advance(std::chrono::steady_clock::duration by) { now_ += by; }

private:
    // Starts one hour after the steady clock's epoch rather than at it.
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// An App with no hotkeys, and (when asked) a RecordingBroker as its broker.
// Connected, paper account A1 is current and live trading is allowed, so that
// key tests may trade on another account; the live-account and no-account
// checks have tests of their own.
struct AppFixture {
    ManualClock clock;
    // Members are initialized in declaration order, so clock exists before app is given it, and
    // app exists before inside wraps it.
    tui::App app{Config{}, tui::ConfigForm{}, clock};
    // Set-up reaches into `app` through here.
    tui::AppTestAccess inside{app};
    // Created even when not connected; it is simply never installed then.
    std::shared_ptr<RecordingBroker> broker = std::make_shared<RecordingBroker>();

    explicit AppFixture(bool connected = true) {
        inside.set_hotkeys({});
        if (connected) {
            inside.set_broker(broker);
            // A1 is both the only listed account and the current one.
            inside.config().account.allow_live = true;
            inside.state().accounts = {account("A1", true)};
            inside.state().current_account = account("A1", true);
        }
    }

    bool key(term::KeyCode code, term::Modifiers modifiers = term::kNoModifiers) {
        return app.dispatch_key(code, modifiers);
    }
    bool ch(char32_t c, term::Modifiers modifiers = term::kNoModifiers) {
        return key(term::KeyCode::character(c), modifiers);
    }
    bool named(term::KeyKind kind, term::Modifiers modifiers = term::kNoModifiers) {
        return key(term::KeyCode::named(kind), modifiers);
    }
    void type(std::string_view text) {
        // Each byte goes through unsigned char before becoming char32_t, so a byte above 0x7F
        // arrives as 128 to 255 rather than a sign-extended value. UTF-8 text is therefore sent
        // one byte at a time.
        for (char c : text) ch(static_cast<unsigned char>(c));
    }
};

// An App fed through its update channel, turn by turn as the run loop does.
struct Turns {
    AppFixture f;
    Sender<BrokerUpdate> updates;

    Turns() {
        // The sender stays here for tests, and the receiving end goes to the App.
        auto [tx, rx] = make_channel<BrokerUpdate>();
        updates = std::move(tx);
        f.inside.set_stream(std::move(rx));
    }
    // One turn that takes everything queued: a loaded machine must not leave
    // part of a test's updates for a later turn (the drain budget has tests
    // of its own).
    void turn() {
        // Updates are drained before orders are synced, selections clamped and the symbol
        // followed, so those later steps see the lists the drained updates left behind.
        f.app.drain_updates(std::chrono::hours(1));
        f.app.sync_orders();
        f.app.clamp_selections();
        f.app.follow_active_symbol();
    }
    void orders(std::vector<Order> list, std::string account = "A1") {
        // The account defaults to A1, the fixture's current account; another id sends an update
        // for a different account.
        updates.send(update::Orders{std::move(account), std::move(list)});
    }
    void positions(std::vector<Position> list, std::string account = "A1") {
        updates.send(update::Positions{std::move(account), std::move(list)});
    }
    std::optional<std::string> selected_order_id() const {
        const Order* o = f.app.selected_order();
        // nullopt when no order is selected or the selected order has no id.
        return o ? o->orderId : std::nullopt;
    }
    std::optional<std::string> selected_symbol() const {
        const auto& selected = f.app.positions_table().selected;
        // A selection can point past the end of the list; for example, index 3 with two positions
        // gives nullopt instead of an out-of-range read.
        if (!selected || *selected >= f.app.state().positions.size()) return std::nullopt;
        return f.app.state().positions[*selected].symbol;
    }
};

}  // namespace ostrelin::testing
