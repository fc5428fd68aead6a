// One frame of the screen: draw the App and diff against the frame on screen.
// 200x50 cells, 1,000 orders in the order map (realized P&L included).

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_test_access.hpp"
#include "draw/draw.hpp"
#include "term/buffer.hpp"
#include "term/diff.hpp"

namespace {

using namespace ostrelin;

// Times step 17 s per order from 09:00: i = 300 gives 5,100 s, so 10:25:00. Every fifth order is
// WORKING and the rest FILLED; every third leg, i % 3 == 2, is CLOSING.
Order bench_order(int i) {
    Order o;
    o.orderId = "order-" + std::to_string(i);
    o.instrument = "SYM" + std::to_string(i % 40);
    o.side = i % 2 == 0 ? "BUY" : "SELL";
    o.type = "LIMIT";
    o.quantity = 100 + i % 7;
    o.filledQuantity = o.quantity;
    o.limitPrice = 50.0 + i % 13;
    o.averagePrice = 50.0 + i % 11;
    o.status = i % 5 == 0 ? "WORKING" : "FILLED";
    o.legs = std::vector<OrderLeg>{OrderLeg{}};
    o.legs->front().positionEffect = i % 3 == 2 ? "CLOSING" : "OPENING";
    const int seconds = i * 17;
    o.transactionTime = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 9 + seconds / 3600 % 8,
                                    seconds / 60 % 60, seconds % 60);
    return o;
}

void fill(tui::App& app) {
    const tui::AppTestAccess inside(app);
    State& state = inside.state();
    for (int i = 0; i < 1000; ++i) {
        Order o = bench_order(i);
        // Keyed by orderId; insert_or_assign would replace a repeated id, but ids 0 to 999 are all
        // distinct here.
        inside.order_map().insert_or_assign(*o.orderId, o);
    }
    for (int i = 0; i < 20; ++i) {
        Position p;
        p.symbol = "SYM" + std::to_string(i);
        p.quantity = i % 4 == 0 ? 0 : 10 * i;
        p.cost = 1000.0 * i;
        p.costBasis = 50.0 + i;
        state.positions.push_back(p);
    }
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
    Quote q;
    q.symbol = "SYM3";
    q.bid = 51.1;
    q.ask = 51.2;
    q.last = 51.15;
    state.quotes["SYM3"] = q;
    inside.active_symbol() = "SYM3";
    inside.focus_orders() = true;
    // Orders have the focus and row 500 of the 1,000 is selected.
    inside.orders_table().selected = 500;
    inside.status() = "Connected to dxtrade";
}

// 200 columns by 50 rows, 10,000 cells per frame.
constexpr term::Rect kArea{0, 0, 200, 50};

// Every cell differs from the blank frame before it: the cost of a full redraw.
void BM_DrawFullFrame(benchmark::State& state) {
    tui::App app(Config{}, tui::ConfigForm{});
    fill(app);
    // Never drawn into, so the diff against it has to write every cell that the draw fills.
    const term::Buffer blank(kArea);
    term::Buffer frame(kArea);
    std::string bytes;  // reused like the drawing terminal does
    for (auto _ : state) {
        // Reset each iteration so each draw starts from an empty frame rather than the last one.
        frame.reset();
        tui::draw(frame, app.view());
        // Cleared rather than rebuilt, so its capacity is kept from one iteration to the next.
        bytes.clear();
        term::append_diff(blank, frame, bytes);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DrawFullFrame)->Unit(benchmark::kMicrosecond);

// The same frame again: draw everything, write nothing.
void BM_DrawUnchangedFrame(benchmark::State& state) {
    tui::App app(Config{}, tui::ConfigForm{});
    fill(app);
    term::Buffer previous(kArea);
    // Drawn once from the same unchanged app, so each later frame should match it cell for cell,
    // and any diff bytes fail the run.
    tui::draw(previous, app.view());
    term::Buffer frame(kArea);
    std::string bytes;
    for (auto _ : state) {
        frame.reset();
        tui::draw(frame, app.view());
        bytes.clear();
        term::append_diff(previous, frame, bytes);
        if (!bytes.empty()) state.SkipWithError("unchanged frame wrote bytes");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DrawUnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs both registered benchmarks.
BENCHMARK_MAIN();
