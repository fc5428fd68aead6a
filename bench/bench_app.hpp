#pragma once
// A connected-looking App for the benchmarks: an account, positions, a quote
// and a day of DXtrade-like orders fed through the update channel.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_test_access.hpp"
#include "draw/draw.hpp"
#include "term/terminal.hpp"

namespace ostrelin::bench {

inline Order day_order(int i, int version = 1) {
    Order o;
    o.account = "1001";
    o.orderId = fmt::format("{}", 700000 + i);
    o.orderCode = fmt::format("OC-{:08}", i);
    o.orderChainId = fmt::format("{}", 900000 + i);
    o.version = version;
    o.clientOrderId = fmt::format("ostrelin-{:012}", i);
    o.instrument = fmt::format("SYM{}", i % 40);
    o.side = i % 2 == 0 ? "BUY" : "SELL";
    o.type = "LIMIT";
    o.tif = "DAY";
    o.timeInForce = "DAY";
    o.quantity = 100 + i % 7;
    o.filledQuantity = o.quantity;
    o.remainingQuantity = 0;
    o.limitPrice = 50.0 + i % 13;
    o.averagePrice = 50.0 + i % 11;
    o.status = i % 5 == 0 ? "WORKING" : "FILLED";
    o.finalStatus = i % 5 != 0;
    o.legs = std::vector<OrderLeg>{OrderLeg{}};
    o.legs->front().positionEffect = i % 3 == 2 ? "CLOSING" : "OPENING";
    const int seconds = i * 5;
    o.issueTime = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 9 + seconds / 3600 % 8,
                              seconds / 60 % 60, seconds % 60);
    o.transactionTime = o.issueTime;
    return o;
}

// Account, metrics, 20 positions and a quote for the active symbol.
inline void fill_account(tui::App& app) {
    const tui::AppTestAccess inside(app);
    State& state = inside.state();
    Account a;
    a.id = "1001";
    a.account_code = "ACC1";
    a.paper_money = true;
    state.accounts = {a, a};
    state.current_account = a;
    AccountMetrics m;
    m.equity = 100000;
    m.openPl = -12.5;
    m.dayClosedPl = 40;
    state.metrics = m;
    for (int i = 0; i < 20; ++i) {
        Position p;
        p.symbol = fmt::format("SYM{}", i);
        p.quantity = i % 4 == 0 ? 0 : 10 * i;
        p.cost = 1000.0 * i;
        p.costBasis = 50.0 + i;
        state.positions.push_back(p);
    }
    Quote q;
    q.symbol = "SYM3";
    q.bid = 51.1;
    q.ask = 51.2;
    q.last = 51.15;
    state.quotes["SYM3"] = q;
    inside.status() = "Connected to dxtrade";
}

// A terminal of a fixed size that only counts what is written to it.
class CountingDevice final : public term::TerminalDevice {
public:
    CountingDevice(std::uint16_t width, std::uint16_t height, std::size_t& written)
        : size_{0, 0, width, height}, written_(written) {}
    Result<term::Rect> size() override { return size_; }
    Result<void> write(std::string_view bytes) override {
        written_ += bytes.size();
        return {};
    }

private:
    term::Rect size_;
    std::size_t& written_;
};

// The run loop's turn before the key wait.
inline void run_turn(tui::App& app, term::Terminal& terminal) {
    app.poll_connect();
    app.drain_updates();
    app.clamp_selections();
    app.follow_active_symbol();
    (void)terminal.draw([&](term::Buffer& frame) { tui::draw(frame, app.view()); });
}

// `count` orders in ORDERS messages of 50, as the history replay pushes them.
inline void send_day_orders(Sender<BrokerUpdate>& updates, int count) {
    for (int first = 0; first < count; first += 50) {
        std::vector<Order> batch;
        for (int i = first; i < std::min(count, first + 50); ++i) batch.push_back(day_order(i));
        updates.send(update::Orders{"1001", std::move(batch)});
    }
}

// A 160x48 screen over a counting device, the account filled and `orders`
// day orders queued on the update channel (not yet drained).
struct Screen {
    tui::App app{Config{}, tui::ConfigForm{}};
    Sender<BrokerUpdate> updates;
    std::size_t written = 0;
    std::optional<term::Terminal> terminal;

    explicit Screen(int orders) {
        auto [tx, rx] = make_channel<BrokerUpdate>();
        updates = std::move(tx);
        tui::AppTestAccess(app).set_stream(std::move(rx));
        fill_account(app);
        auto created = term::Terminal::create(std::make_unique<CountingDevice>(160, 48, written));
        terminal.emplace(std::move(*created));
        send_day_orders(updates, orders);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
};

}  // namespace ostrelin::bench
