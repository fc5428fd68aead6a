// One whole run-loop turn (drain, order sync, selection, active symbol,
// realized P&L, draw, diff) on a 160x48 screen, by the number of orders in
// the order map. Prints each case's time against the empty turn, and the
// drawing goals against a bare loop over the same grid.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_app.hpp"
#include "goal_line.hpp"
#include "median_times.hpp"

namespace {

using namespace ostrelin;

// The orders table focused with row 10 selected, one turn drawn.
struct Screen : bench::Screen {
    explicit Screen(int orders) : bench::Screen(orders) {
        const tui::AppTestAccess inside(app);
        inside.focus_orders() = true;
        bench::run_turn(app, *terminal);
        inside.orders_table().select(10);
        bench::run_turn(app, *terminal);
        written = 0;
    }
};

// Nothing arrives: the frame is the same and nothing is written.
void idle_turn(benchmark::State& run, int orders) {
    Screen screen(orders);
    for (auto _ : run) bench::run_turn(screen.app, *screen.terminal);
    if (screen.written != 0) run.SkipWithError("an unchanged frame wrote bytes");
}

// One order is filled each turn and moves to the top of the table.
void one_order_filled_turn(benchmark::State& run, int orders) {
    Screen screen(orders);
    int version = 2;
    int minute = 0;
    for (auto _ : run) {
        Order o = bench::day_order(orders / 2, version++);
        o.transactionTime =
            fmt::format("2025-03-04T17:{:02}:{:02}Z", minute / 60 % 60, minute % 60);
        ++minute;
        screen.updates.send(update::Orders{"1001", {std::move(o)}});
        bench::run_turn(screen.app, *screen.terminal);
    }
}

// The floor of redrawing a frame: one character and one style written into
// every cell of a 160x48 grid, then each cell compared with the frame before.
// Plain types of its own, so the floor stays put when the program's cells
// change.
struct BareCell {
    char32_t ch = U' ';
    std::uint32_t style = 0;
    bool operator==(const BareCell&) const = default;
};

void bare_grid(benchmark::State& run) {
    constexpr std::size_t kWidth = 160, kHeight = 48;
    std::array<char32_t, kWidth> text{};
    std::array<std::uint32_t, kWidth> styles{};
    for (std::size_t x = 0; x < kWidth; ++x) {
        text[x] = static_cast<char32_t>(U'a' + x % 26);
        styles[x] = static_cast<std::uint32_t>(x / 8 % 4);
    }
    std::vector<BareCell> previous(kWidth * kHeight);
    std::vector<BareCell> next(kWidth * kHeight);
    std::size_t changed = 0;
    for (auto _ : run) {
        for (std::size_t y = 0; y < kHeight; ++y) {
            for (std::size_t x = 0; x < kWidth; ++x) next[y * kWidth + x] = {text[x], styles[x]};
        }
        benchmark::ClobberMemory();
        for (std::size_t i = 0; i < next.size(); ++i) changed += next[i] == previous[i] ? 0 : 1;
        std::swap(previous, next);
        benchmark::DoNotOptimize(changed);
    }
}

// A day of orders all on the active symbol, one a second from 09:00 (a trader
// working one symbol all day), arrived in messages of 50; the orders table
// focused with row 10 selected, one turn drawn.
Order one_symbol_order(int i, int version = 1) {
    Order o = bench::day_order(i, version);
    o.instrument = "SYM3";
    o.issueTime = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 9 + i / 3600, i / 60 % 60, i % 60);
    o.transactionTime = o.issueTime;
    return o;
}

struct OneSymbolScreen : bench::Screen {
    explicit OneSymbolScreen(int orders) : bench::Screen(0) {
        for (int first = 0; first < orders; first += 50) {
            std::vector<Order> batch;
            for (int i = first; i < std::min(orders, first + 50); ++i)
                batch.push_back(one_symbol_order(i));
            updates.send(update::Orders{"1001", std::move(batch)});
        }
        const tui::AppTestAccess inside(app);
        inside.focus_orders() = true;
        bench::run_turn(app, *terminal);
        inside.orders_table().select(10);
        bench::run_turn(app, *terminal);
        written = 0;
    }
};

// One new working order arrives each turn, the newest of the day. The book
// grows by one order a turn, so the iterations are held to a tenth of it.
void one_symbol_new_order_turn(benchmark::State& run, int orders) {
    OneSymbolScreen screen(orders);
    int next = orders;
    for (auto _ : run) {
        Order o = one_symbol_order(next++);
        o.status = "WORKING";
        o.finalStatus = false;
        o.filledQuantity = 0;
        o.issueTime = fmt::format("2025-03-04T23:{:02}:{:02}Z", next / 60 % 60, next % 60);
        o.transactionTime = o.issueTime;
        screen.updates.send(update::Orders{"1001", {std::move(o)}});
        bench::run_turn(screen.app, *screen.terminal);
    }
}

// A working opening order from the middle of the day fills in its place, and
// is put back to working the next turn: each turn adds or takes an opening
// fill before about half of the day's closing orders.
void one_symbol_fill_turn(benchmark::State& run, int orders) {
    OneSymbolScreen screen(orders);
    int middle = orders / 2;
    while (one_symbol_order(middle).status != "WORKING" ||
           one_symbol_order(middle).legs->front().positionEffect != "OPENING") {
        ++middle;
    }
    int version = 2;
    for (auto _ : run) {
        Order o = one_symbol_order(middle, version);
        if (version++ % 2 == 0) {
            o.status = "FILLED";
            o.finalStatus = true;
        } else {
            o.filledQuantity = 0;
        }
        screen.updates.send(update::Orders{"1001", {std::move(o)}});
        bench::run_turn(screen.app, *screen.terminal);
    }
}

void register_one_symbol_turns(std::vector<std::string>& names) {
    for (const int orders : {1000, 5000, 20000}) {
        const std::string name = "turn/one_symbol_new/" + std::to_string(orders);
        benchmark::RegisterBenchmark(name.c_str(), one_symbol_new_order_turn, orders)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(orders / 10);
        names.push_back(name + "/iterations:" + std::to_string(orders / 10));
        names.push_back("turn/one_symbol_fill/" + std::to_string(orders));
        benchmark::RegisterBenchmark(names.back().c_str(), one_symbol_fill_turn, orders)
            ->Unit(benchmark::kMicrosecond);
    }
}

class RatioReporter : public bench::MedianTimesReporter {
public:
    void print_ratios(const std::vector<std::string>& names) const {
        const auto empty = times_.find("turn/idle/0");
        if (empty == times_.end() || empty->second <= 0) return;
        std::printf("\nturn time / empty turn time (160x48):\n");
        for (const std::string& name : names) {
            const auto found = times_.find(name);
            if (found != times_.end())
                std::printf("  %-26s %.2fx\n", name.c_str(), found->second / empty->second);
        }
    }
};

// Drawing goals: the empty turn against the bare grid, and the idle turn with
// 5,000 orders against the empty one.
void print_drawing_goals(const bench::MedianTimesReporter& reporter) {
    const auto bare = reporter.time("turn/bare_grid");
    const auto empty = reporter.time("turn/idle/0");
    const auto full = reporter.time("turn/idle/5000");
    std::printf("\n");
    if (bare && empty && *bare > 0)
        bench::print_goal("empty turn / bare 160x48 grid", *empty / *bare, 3);
    if (empty && full && *empty > 0)
        bench::print_goal("idle turn with 5,000 orders / empty turn", *full / *empty, 1.2);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("turn/bare_grid", bare_grid)->Unit(benchmark::kMicrosecond);
    std::vector<std::string> names;
    for (const int orders : {0, 1000, 5000}) {
        names.push_back("turn/idle/" + std::to_string(orders));
        benchmark::RegisterBenchmark(names.back().c_str(), idle_turn, orders)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const int orders : {1000, 5000}) {
        names.push_back("turn/one_filled/" + std::to_string(orders));
        benchmark::RegisterBenchmark(names.back().c_str(), one_order_filled_turn, orders)
            ->Unit(benchmark::kMicrosecond);
    }
    register_one_symbol_turns(names);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(names);
    print_drawing_goals(reporter);
    benchmark::Shutdown();
    return 0;
}
