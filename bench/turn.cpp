// One whole run-loop turn (drain and merge, selection, active symbol,
// realized P&L, draw, diff) on a 160x48 screen, by the number of orders held.
// First each case on its own (the listing, which bench/turn_baseline.py
// filters); then, unless --benchmark_filter chose cases, every ratio and goal
// from the case and its baseline timed in turn, block after block, so that
// drift on a busy machine lands on both sides of each ratio.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_app.hpp"
#include "goal_line.hpp"
#include "sample_spread.hpp"

namespace {

using namespace ostrelin;
using Clock = std::chrono::steady_clock;

// Rounds of each interleaved ratio, and turns in each side's block.
constexpr int kRounds = 31;
constexpr int kBlockTurns = 50;

// One turn of a case (its screen kept alive by the callable), and what went
// wrong in the turns so far, if anything.
struct Case {
    std::function<void()> turn;
    std::function<const char*()> fault = [] { return static_cast<const char*>(nullptr); };
    int block_turns = kBlockTurns;
};

// Turns until `orders` orders are in the order map: a turn merges for 50 ms at most.
void settle(bench::Screen& screen, std::size_t orders) {
    do {
        bench::run_turn(screen.app, *screen.terminal);
    } while (screen.app.order_map().size() < orders);
}

// The orders table focused with row 10 selected, the day's orders merged.
void focus_row_10(bench::Screen& screen, std::size_t orders) {
    const tui::AppTestAccess inside(screen.app);
    inside.focus_orders() = true;
    settle(screen, orders);
    inside.orders_table().select(10);
    bench::run_turn(screen.app, *screen.terminal);
    screen.written = 0;
}

std::shared_ptr<bench::Screen> day_screen(int orders) {
    auto screen = std::make_shared<bench::Screen>(orders);
    focus_row_10(*screen, static_cast<std::size_t>(orders));
    return screen;
}

// Nothing arrives: the frame is the same and nothing is written.
Case idle_turn(int orders) {
    auto screen = day_screen(orders);
    return {[screen] { bench::run_turn(screen->app, *screen->terminal); },
            [screen] { return screen->written == 0 ? nullptr : "an unchanged frame wrote bytes"; }};
}

// One order is filled each turn and moves to the top of the table.
Case one_order_filled_turn(int orders) {
    auto screen = day_screen(orders);
    auto minute = std::make_shared<int>(0);
    return {[screen, minute, orders] {
        const int m = (*minute)++;
        Order o = bench::day_order(orders / 2, m + 2);
        o.transactionTime = fmt::format("2025-03-04T17:{:02}:{:02}Z", m / 60 % 60, m % 60);
        screen->updates.send(update::Orders{"1001", {std::move(o)}});
        bench::run_turn(screen->app, *screen->terminal);
    }};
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

class BareGrid {
public:
    BareGrid() {
        for (std::size_t x = 0; x < kWidth; ++x) {
            text_[x] = static_cast<char32_t>(U'a' + x % 26);
            styles_[x] = static_cast<std::uint32_t>(x / 8 % 4);
        }
    }
    void frame() {
        for (std::size_t y = 0; y < kHeight; ++y) {
            for (std::size_t x = 0; x < kWidth; ++x) next_[y * kWidth + x] = {text_[x], styles_[x]};
        }
        benchmark::ClobberMemory();
        for (std::size_t i = 0; i < next_.size(); ++i) changed_ += next_[i] == previous_[i] ? 0 : 1;
        std::swap(previous_, next_);
        benchmark::DoNotOptimize(changed_);
    }

private:
    static constexpr std::size_t kWidth = 160, kHeight = 48;
    std::array<char32_t, kWidth> text_{};
    std::array<std::uint32_t, kWidth> styles_{};
    std::vector<BareCell> previous_ = std::vector<BareCell>(kWidth * kHeight);
    std::vector<BareCell> next_ = std::vector<BareCell>(kWidth * kHeight);
    std::size_t changed_ = 0;
};

Case bare_grid() {
    auto grid = std::make_shared<BareGrid>();
    return {[grid] { grid->frame(); }};
}

// A day of orders all on the active symbol, one a second from 09:00 (a trader
// working one symbol all day).
Order one_symbol_order(int i, int version = 1) {
    Order o = bench::day_order(i, version);
    o.instrument = "SYM3";
    o.issueTime = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 9 + i / 3600, i / 60 % 60, i % 60);
    o.transactionTime = o.issueTime;
    return o;
}

// Orders first to first + count - 1 of the one-symbol day in messages of 50,
// the oldest or the newest first.
void send_one_symbol_day(Sender<BrokerUpdate>& updates, int count, bool newest_first) {
    for (int sent = 0; sent < count; sent += 50) {
        std::vector<Order> batch;
        for (int k = sent; k < std::min(count, sent + 50); ++k)
            batch.push_back(one_symbol_order(newest_first ? count - 1 - k : k));
        updates.send(update::Orders{"1001", std::move(batch)});
    }
}

// The one-symbol day arrived in messages of 50, the orders table focused with
// row 10 selected.
std::shared_ptr<bench::Screen> one_symbol_screen(int orders) {
    auto screen = std::make_shared<bench::Screen>(0);
    send_one_symbol_day(screen->updates, orders, false);
    focus_row_10(*screen, static_cast<std::size_t>(orders));
    return screen;
}

// One new working order arrives each turn, the newest of the day. The book
// grows by one order a turn, so the turns are held to a tenth of it.
Case one_symbol_new_order_turn(int orders) {
    auto screen = one_symbol_screen(orders);
    auto next = std::make_shared<int>(orders);
    return {[screen, next] {
                Order o = one_symbol_order((*next)++);
                o.status = "WORKING";
                o.finalStatus = false;
                o.filledQuantity = 0;
                o.issueTime =
                    fmt::format("2025-03-04T23:{:02}:{:02}Z", *next / 60 % 60, *next % 60);
                o.transactionTime = o.issueTime;
                screen->updates.send(update::Orders{"1001", {std::move(o)}});
                bench::run_turn(screen->app, *screen->terminal);
            },
            [] { return static_cast<const char*>(nullptr); }, std::max(1, orders / 10 / kRounds)};
}

// A working opening order from the middle of the day fills in its place, and
// is put back to working the next turn: each turn adds or takes an opening
// fill before about half of the day's closing orders.
Case one_symbol_fill_turn(int orders) {
    auto screen = one_symbol_screen(orders);
    int middle = orders / 2;
    while (one_symbol_order(middle).status != "WORKING" ||
           one_symbol_order(middle).legs->front().positionEffect != "OPENING") {
        ++middle;
    }
    auto version = std::make_shared<int>(2);
    return {[screen, version, middle] {
        Order o = one_symbol_order(middle, *version);
        if ((*version)++ % 2 == 0) {
            o.status = "FILLED";
            o.finalStatus = true;
        } else {
            o.filledQuantity = 0;
        }
        screen->updates.send(update::Orders{"1001", {std::move(o)}});
        bench::run_turn(screen->app, *screen->terminal);
    }};
}

void list_case(const std::string& name, std::function<Case()> make,
               std::optional<int> iterations = {}) {
    auto* bench = benchmark::RegisterBenchmark(name.c_str(), [make](benchmark::State& run) {
        const Case c = make();
        for (auto _ : run) c.turn();
        if (const char* fault = c.fault()) run.SkipWithError(fault);
    });
    bench->Unit(benchmark::kMicrosecond);
    if (iterations) bench->Iterations(*iterations);
}

void list_cases() {
    list_case("turn/bare_grid", bare_grid);
    for (const int orders : {0, 1000, 5000})
        list_case("turn/idle/" + std::to_string(orders), [orders] { return idle_turn(orders); });
    for (const int orders : {1000, 5000}) {
        list_case("turn/one_filled/" + std::to_string(orders),
                  [orders] { return one_order_filled_turn(orders); });
    }
    for (const int orders : {1000, 5000, 20000}) {
        const std::string n = std::to_string(orders);
        list_case(
            "turn/one_symbol_new/" + n, [orders] { return one_symbol_new_order_turn(orders); },
            orders / 10);
        list_case("turn/one_symbol_fill/" + n, [orders] { return one_symbol_fill_turn(orders); });
    }
}

// Seconds a turn of the case took over one block of its turns.
double block(const Case& c) {
    const auto start = Clock::now();
    for (int i = 0; i < c.block_turns; ++i) c.turn();
    return std::chrono::duration<double>(Clock::now() - start).count() / c.block_turns;
}

bench::Ratio interleaved(const Case& baseline, const Case& measured, int rounds = kRounds) {
    return bench::interleaved_ratio(
        rounds, [&] { return block(baseline); }, [&] { return block(measured); });
}

void print_ratio(const char* name, const bench::Ratio& ratio) {
    std::printf("  %-26s %.2fx (spread %.0f%%)\n", name, ratio.median, ratio.spread * 100);
}

// Seconds to merge the one-symbol day of `orders` in messages of 50, the
// oldest or the newest first: the turns until all of it is in the order map.
double merge_day(int orders, bool newest_first) {
    bench::Screen screen(0);
    send_one_symbol_day(screen.updates, orders, newest_first);
    const auto start = Clock::now();
    settle(screen, static_cast<std::size_t>(orders));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of the turn that takes one ORDERS message of `orders` (the State
// takes it whole, then merging goes on to the budget) and of the longest turn
// after it, which only merges what waits; nullopt when orders went missing.
std::optional<std::pair<double, double>> turns_of_one_message(int orders) {
    bench::Screen screen(0);
    std::vector<Order> day;
    day.reserve(static_cast<std::size_t>(orders));
    for (int i = 0; i < orders; ++i) day.push_back(one_symbol_order(i));
    screen.updates.send(update::Orders{"1001", std::move(day)});
    const auto all = static_cast<std::size_t>(orders);
    std::vector<double> turns;
    while (screen.app.order_map().size() < all && turns.size() < all) {
        const auto start = Clock::now();
        bench::run_turn(screen.app, *screen.terminal);
        turns.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (screen.app.order_map().size() != all || turns.size() < 2) return std::nullopt;
    return std::pair{turns.front(), *std::max_element(turns.begin() + 1, turns.end())};
}

// The turn goals: each case against its baseline, timed in turn.
bool print_goals() {
    bool all_hold = true;
    const Case empty = idle_turn(0);
    {
        const Case grid = bare_grid();
        std::printf("\ninterleaved with its baseline, %d rounds (median, spread):\n", kRounds);
        const bench::Ratio floor = interleaved(grid, empty);
        print_ratio("empty turn / bare grid", floor);
        all_hold &= bench::print_goal("empty turn / bare 160x48 grid", floor, 3);
    }
    std::printf("turn / empty turn (160x48):\n");
    const std::pair<const char*, std::function<Case()>> against_empty[] = {
        {"idle/1000", [] { return idle_turn(1000); }},
        {"one_filled/1000", [] { return one_order_filled_turn(1000); }},
        {"one_filled/5000", [] { return one_order_filled_turn(5000); }},
        {"one_symbol_new/1000", [] { return one_symbol_new_order_turn(1000); }},
        {"one_symbol_new/5000", [] { return one_symbol_new_order_turn(5000); }},
        {"one_symbol_new/20000", [] { return one_symbol_new_order_turn(20000); }},
        {"one_symbol_fill/1000", [] { return one_symbol_fill_turn(1000); }},
        {"one_symbol_fill/5000", [] { return one_symbol_fill_turn(5000); }},
        {"one_symbol_fill/20000", [] { return one_symbol_fill_turn(20000); }},
    };
    for (const auto& [name, make] : against_empty) print_ratio(name, interleaved(empty, make()));
    {
        const bench::Ratio idle = interleaved(empty, idle_turn(5000));
        print_ratio("idle/5000", idle);
        all_hold &= bench::print_goal("idle turn with 5,000 orders / empty turn", idle, 1.2);
    }
    {
        const bench::Ratio fill =
            interleaved(one_symbol_fill_turn(1000), one_symbol_fill_turn(100000));
        all_hold &= bench::print_goal(
            "one-symbol middle fill turn with 100,000 orders / with 1,000", fill, 2);
    }
    constexpr int kDay = 100000;
    constexpr int kDayRounds = 5;
    {
        const bench::Ratio order = bench::interleaved_ratio(
            kDayRounds, [] { return merge_day(kDay, false); },
            [] { return merge_day(kDay, true); });
        all_hold &= bench::print_goal("merging a 100,000-order day newest first / oldest first",
                                      order, 1.25);
        // Both beyond the caches, so what grows is the work per order:
        // about 1.06x for log n, 2x for n.
        const bench::Ratio growth = bench::interleaved_ratio(
            kDayRounds, [] { return merge_day(kDay / 2, true) * 2; },
            [] { return merge_day(kDay, true); });
        all_hold &= bench::print_goal(
            "time per order merging 100,000 newest first / merging 50,000", growth, 1.3);
    }
    {
        const double budget = std::chrono::duration<double>(tui::kDrainBudget).count();
        std::vector<double> first;
        std::vector<double> longest;
        for (int round = 0; round < kDayRounds; ++round) {
            const auto turns = turns_of_one_message(kDay);
            if (!turns) {
                std::fprintf(stderr, "orders of the 100,000-order message went missing\n");
                return false;
            }
            first.push_back(turns->first / budget);
            longest.push_back(turns->second / budget);
        }
        std::printf("turn taking a 100,000-order message / 50 ms budget: %.2fx\n",
                    bench::ratio_of(first).median);
        all_hold &= bench::print_goal(
            "longest turn merging the rest of a 100,000-order message / 50 ms budget",
            bench::ratio_of(longest), 1.1);
    }
    return all_hold;
}

}  // namespace

int main(int argc, char** argv) {
    const bool chosen = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::strncmp(arg, "--benchmark_filter", 18) == 0;
    });
    list_cases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!chosen) print_goals();
    return 0;
}
