#pragma once
// Drawing an App into a Buffer and reading it back, for the draw tests.

#include <memory>

#include <gtest/gtest.h>
#include <string>

#include "app/app.hpp"
#include "draw/draw.hpp"
#include "support/buffer_text.hpp"
#include "term/buffer.hpp"

namespace ostrelin::testing {

// A broker whose operations are never called by drawing.
class IdleBroker final : public Broker {
public:
    Result<std::string> place_order(const OrderRequest&) override { return unused(); }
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
    std::string_view broker_name() const override { return "dxtrade"; }
    Result<void> request_order_history(std::int64_t, std::int64_t) override { return unused(); }
    Result<void> request_short_locate(std::string_view, std::int64_t) override { return unused(); }
    Result<void> accept_short_locate(std::string_view) override { return unused(); }
    Result<void> decline_short_locate(std::string_view) override { return unused(); }
    void disconnect() override {}

private:
    static std::unexpected<Error> unused() { return fail(Error::io("not used by drawing")); }
};

inline tui::App make_app() {
    Config config;
    config.hotkeys.clear();
    return tui::App(config, tui::ConfigForm{});
}

inline void connect(tui::App& app) {
    app.broker = std::make_shared<IdleBroker>();
    app.broker_name = "dxtrade";
}

inline term::Buffer render(tui::App& app, std::uint16_t width, std::uint16_t height) {
    term::Buffer frame({0, 0, width, height});
    tui::draw(frame, app);
    return frame;
}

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
    const int x = find_in_row(b, y, text);
    EXPECT_GE(x, 0) << "'" << text << "' not in row " << y << ": " << row_text(b, y);
    if (x < 0) return {};
    return b.cell(static_cast<std::uint32_t>(x + offset), y)->style;
}

}  // namespace ostrelin::testing
