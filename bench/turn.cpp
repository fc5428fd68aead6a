// One whole run-loop turn (drain, order sync, selection, active symbol,
// realized P&L, draw, diff) on a 160x48 screen, by the number of orders in
// the order map. Prints each case's time against the empty turn.

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_app.hpp"
#include "median_times.hpp"

namespace {

using namespace ostrelin;

// The orders table focused with row 10 selected, one turn drawn.
struct Screen : bench::Screen {
    explicit Screen(int orders) : bench::Screen(orders) {
        app.focus_orders = true;
        bench::run_turn(app, *terminal);
        app.orders_table.select(10);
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

}  // namespace

int main(int argc, char** argv) {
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(names);
    benchmark::Shutdown();
    return 0;
}
