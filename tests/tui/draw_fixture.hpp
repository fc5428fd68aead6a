/*
 * Gives the draw tests two sources of a frame: a Screen struct that holds every field tui::draw
 * reads, or a real tui::App built by make_app. Both are painted into a fresh term::Buffer by the
 * render overloads and read back with the buffer_text helpers. Screen::view() rebuilds the
 * ScreenView on every render, so a test can change any field between two renders and the next
 * frame shows it. The connect overloads put either source into its connected form; for an App this
 * means handing it an IdleBroker, whose operations all fail if called. style_of finds a piece of
 * text in a row and returns the style there, recording a test failure when the text is absent.
 */
#pragma once
// Drawing a screen into a Buffer and reading it back, for the draw tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/app_test_access.hpp"
#include "draw/draw.hpp"
#include "support/buffer_text.hpp"
#include "term/buffer.hpp"
#include "version.hpp"

namespace ostrelin::testing {

// A broker whose operations are never called by drawing.
class IdleBroker final : public Broker {
public:
    // Every operation returns the same io error through unused(), so a draw that called one would
    // get a failed Result rather than data.
    Result<PlacedOrder> place_order(const OrderRequest&) override { return unused(); }
    Result<std::string> cancel_order(std::string_view, std::string_view) override {
        return unused();
    }
    Result<std::string> close_position(std::string_view, std::string_view,
                                       std::string_view) override {
        return unused();
    }
    Result<std::vector<SymbolMatch>> search_symbols(std::string_view) override { return unused(); }
    Result<Instrument> get_instrument(std::string_view) override { return unused(); }
    Result<void> switch_account(std::string_view) override { return unused(); }
    Result<void> subscribe_quotes(const std::vector<std::string>&) override { return unused(); }
    Result<void> subscribe_depth(const std::vector<std::string>&,
                                 const std::vector<std::string>&) override {
        return unused();
    }
    Result<void> subscribe_time_and_sales(const std::vector<std::string>&,
                                          const std::vector<std::string>&) override {
        return unused();
    }
    Result<std::optional<std::vector<Position>>> refresh_positions() override { return unused(); }
    Result<std::vector<Order>> refresh_orders() override { return unused(); }
    // Returns the same string that connect(Screen&) stores in Screen::broker_name, so both kinds
    // of frame carry one broker name.
    std::string_view broker_name() const override { return "dxtrade"; }
    Result<void> request_order_history(std::int64_t, std::int64_t) override { return unused(); }
    Result<void> request_short_locate(std::string_view, std::int64_t) override { return unused(); }
    Result<void> accept_short_locate(std::string_view) override { return unused(); }
    Result<void> decline_short_locate(std::string_view) override { return unused(); }
    // Has no body, so it can be called any number of times.
    void disconnect() override {}

private:
    // The std::unexpected from fail converts to any Result<T>, so this one helper serves every
    // return type above.
    static std::unexpected<Error> unused() { return fail(Error::io("not used by drawing")); }
};

// What a screen shows, held here, so that each draw test sets just what it draws.
struct Screen {
    // Supplies accounts, current account, metrics, quotes and positions to view(); the other
    // fields map one to one onto ScreenView members.
    State state;
    // Passed to view() as .orders.
    tui::OrderBook order_map;
    term::TableState positions_table;
    term::TableState orders_table;
    bool focus_orders = false;
    std::optional<std::string> active_symbol;
    tui::Mode mode = tui::Mode::Normal;
    tui::OrderForm order_form;
    tui::ConfigForm config_form;
    std::size_t account_index = 0;
    bool connected = false;
    bool connecting = false;
    bool stream_ended = false;
    bool link_lost = false;
    // The broker type and the hotkeys, as the configuration gives them.
    Config config = [] {
        Config c;
        // Whatever hotkeys a default Config holds are removed, so the quote line shows no hotkey
        // hints unless a test sets config.hotkeys itself.
        c.hotkeys.clear();
        return c;
    }();
    std::string broker_name;
    std::string status;
    bool journal_off = false;

    // Rebuilt on each render. key_help, hotkey_label and version come from App and the version
    // header rather than from the Screen, so help and version text match what the App itself
    // draws.
    tui::ScreenView view() {
        return {.accounts = state.accounts,
                .current_account = state.current_account,
                .metrics = state.metrics,
                .quotes = state.quotes,
                .positions = state.positions,
                .orders = order_map,
                .positions_table = positions_table,
                .orders_table = orders_table,
                .focus_orders = focus_orders,
                .active_symbol = active_symbol,
                .mode = mode,
                .order_form = order_form,
                .config_form = config_form,
                .account_index = account_index,
                .connected = connected,
                .connecting = connecting,
                .stream_ended = stream_ended,
                .link_lost = link_lost,
                .broker_type = config.broker.broker_type,
                .broker_name = broker_name,
                .status = status,
                .key_help = tui::App::key_help(),
                .journal_off = journal_off,
                .hotkeys = config.hotkeys,
                .hotkey_label = tui::hotkey_action_label,
                .version = tui::kVersionText};
    }
};

// Connected as a DXtrade connect leaves the screen.
inline void connect(Screen& screen) {
    screen.connected = true;
    // The same name that IdleBroker::broker_name returns.
    screen.broker_name = "dxtrade";
}

// An empty hotkey list and a default ConfigForm, matching Screen's defaults, so App frames and
// Screen frames agree on the quote line and footer.
inline tui::App make_app() {
    Config config;
    config.hotkeys.clear();
    return tui::App(config, tui::ConfigForm{});
}

// Only the broker is set, through the test-access hook; no other App state is touched here.
inline void connect(tui::App& app) {
    tui::AppTestAccess(app).set_broker(std::make_shared<IdleBroker>());
}

// The buffer starts at column 0, row 0. Tests pass sizes down to 0 by 0 to check tiny frames. The
// Screen is taken by non-const reference because view() is non-const.
inline term::Buffer render(Screen& screen, std::uint16_t width, std::uint16_t height) {
    term::Buffer frame({0, 0, width, height});
    tui::draw(frame, screen.view());
    return frame;
}

// Same as the Screen overload, but it draws whatever app.view() yields at the time of the call.
inline term::Buffer render(tui::App& app, std::uint16_t width, std::uint16_t height) {
    term::Buffer frame({0, 0, width, height});
    tui::draw(frame, app.view());
    return frame;
}

// paper stays optional: the draw tests expect a nullopt flag to read LIVE, and a nullopt code
// makes the header and account list show the id in its place.
inline Account account(std::string id, std::optional<std::string> code, std::optional<bool> paper) {
    Account a;
    a.id = std::move(id);
    a.account_code = std::move(code);
    a.paper_money = paper;
    return a;
}

// Style of the cell where `text` starts in row `y` (plus `offset` cells).
inline term::Style style_of(const term::Buffer& b, std::uint32_t y, const std::string& text,
                            int offset = 0) {
    // find_in_row gives a negative column when the text is absent. The EXPECT records which row
    // was searched, and the early return keeps a negative x from reaching cell(). For example,
    // offset -1 on "▌" reads the cell just left of the cursor mark.
    const int x = find_in_row(b, y, text);
    EXPECT_GE(x, 0) << "'" << text << "' not in row " << y << ": " << row_text(b, y);
    if (x < 0) return {};
    return b.cell(static_cast<std::uint32_t>(x + offset), y)->style;
}

}  // namespace ostrelin::testing
