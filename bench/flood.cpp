// A flood on the update channel: 10,000 order and quote updates a second for
// 10 s while the run loop's turns go on as the program runs them (drain,
// order sync, selection, active symbol, draw and diff on a 160x48 screen,
// then a wait of refresh_ms for a key on a pipe that a typist writes Down
// keys into), with a journal thread writing every order update. Prints the
// frames drawn in each second, how long the keys waited for their answer,
// what reached the order map and the journal, and how soon after the flood
// the backlog was gone.
//
// Usage: bench_flood [UPDATES_PER_SECOND (10000)]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "bench_app.hpp"
#include "goal_line.hpp"
#include "journal/order_journal.hpp"
#include "term/key_reader.hpp"

namespace {

using namespace ostrelin;
using Clock = std::chrono::steady_clock;

constexpr int kFloodSeconds = 10;
// Updates are pushed in small bunches this often.
constexpr auto kBunch = std::chrono::milliseconds(1);
constexpr auto kKeyEvery = std::chrono::milliseconds(250);
// The symbol of the quote sent after the flood: once it is in the state, the
// backlog is gone.
constexpr std::string_view kLastSymbol = "FLOOD-END";

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Half the updates are orders: each order arrives working, then filled, on
// one of four symbols; the other half are quotes of twenty symbols.
class Flood {
public:
    Flood(Sender<BrokerUpdate> updates, int per_second)
        : updates_(std::move(updates)), per_second_(per_second) {}

    void run() {
        const int per_bunch = std::max(1, per_second_ / 1000);
        const auto end = Clock::now() + std::chrono::seconds(kFloodSeconds);
        for (auto next = Clock::now(); next < end; next += kBunch) {
            for (int i = 0; i < per_bunch; ++i) send_one();
            std::this_thread::sleep_until(next + kBunch);
        }
        ended = Clock::now();
        Quote last;
        last.symbol = std::string(kLastSymbol);
        last.bid = 1;
        updates_.send(update::PriceUpdate{last});
    }

    int order_updates = 0;
    int orders = 0;
    Clock::time_point ended;

private:
    void send_one() {
        if (sent_++ % 2 == 0) {
            Quote q;
            q.symbol = fmt::format("SYM{}", sent_ % 20);
            q.bid = 50.0 + sent_ % 100 * 0.01;
            q.ask = *q.bid + 0.02;
            updates_.send(update::PriceUpdate{std::move(q)});
            return;
        }
        const bool fill = order_updates % 2 == 1;
        const int id = fill ? orders - 1 : orders++;
        Order o = bench::day_order(id, fill ? 2 : 1);
        o.instrument = fmt::format("SYM{}", id % 4);
        o.status = fill ? "FILLED" : "WORKING";
        o.transactionTime = fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", 10 + id / 3600 % 12,
                                        id / 60 % 60, id % 60);
        updates_.send(update::Orders{"1001", {std::move(o)}});
        ++order_updates;
    }

    Sender<BrokerUpdate> updates_;
    int per_second_;
    int sent_ = 0;
};

// Writes a Down key into the pipe every kKeyEvery and keeps when it did.
class Typist {
public:
    explicit Typist(int fd) : fd_(fd) {}

    void run(const std::atomic<bool>& stop) {
        while (!stop) {
            std::this_thread::sleep_for(kKeyEvery);
            {
                std::lock_guard lock(mutex_);
                pressed_.push_back(Clock::now());
            }
            if (write(fd_, "j", 1) != 1) return;
        }
    }
    Clock::time_point take_press() {
        std::lock_guard lock(mutex_);
        const Clock::time_point at = pressed_.front();
        pressed_.pop_front();
        return at;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::deque<Clock::time_point> pressed_;
};

long journal_rows(const std::filesystem::path& db) {
    sqlite3* handle = nullptr;
    long rows = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            handle, "SELECT count(*) FROM orders",
            [](void* out, int, char** values, char**) {
                *static_cast<long*>(out) = std::atol(values[0]);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(handle);
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const int per_second = argc > 1 ? std::atoi(argv[1]) : 10'000;
    if (per_second <= 0) {
        std::fprintf(stderr, "usage: bench_flood [UPDATES_PER_SECOND]\n");
        return 2;
    }
    char home[] = "/tmp/bench-flood-XXXXXX";
    if (mkdtemp(home) == nullptr) return 1;
    setenv("HOME", home, 1);
    int keys[2];
    if (pipe(keys) != 0) return 1;

    bench::Screen screen(0);
    tui::App& app = screen.app;
    const tui::AppTestAccess inside(app);
    inside.focus_orders() = true;
    inside.start_journal();
    bench::run_turn(app, *screen.terminal);

    Flood flood(std::move(screen.updates), per_second);
    Typist typist(keys[1]);
    std::atomic<bool> stop_typing = false;
    term::KeyReader reader(keys[0]);
    const auto started = Clock::now();
    std::thread pushing([&] { flood.run(); });
    std::thread typing([&] { typist.run(stop_typing); });

    std::vector<int> frames(kFloodSeconds + 1, 0);
    std::vector<double> key_answers;
    std::vector<Clock::time_point> unanswered;
    std::optional<Clock::time_point> backlog_gone;
    while (!backlog_gone) {
        bench::run_turn(app, *screen.terminal);
        const auto drawn = Clock::now();
        const auto second = static_cast<std::size_t>(ms_between(started, drawn) / 1000);
        if (second < frames.size()) ++frames[second];
        for (const auto pressed : unanswered) key_answers.push_back(ms_between(pressed, drawn));
        unanswered.clear();
        if (app.state().quotes.contains(std::string(kLastSymbol))) backlog_gone = drawn;
        auto key = reader.read_key(std::chrono::milliseconds(app.refresh_ms()));
        if (!key) return 1;
        if (*key) {
            unanswered.push_back(typist.take_press());
            app.dispatch_key((*key)->code, (*key)->modifiers);
        }
    }
    pushing.join();
    stop_typing = true;
    typing.join();

    const std::size_t orders_held = app.order_map().size();
    app.disconnect();
    app.wait_for_journal(std::chrono::seconds(30));
    const long rows = journal_rows(tui::order_journal_path());
    std::filesystem::remove_all(home);

    const int fewest = *std::min_element(frames.begin(), frames.begin() + kFloodSeconds);
    const double slowest_key = *std::max_element(key_answers.begin(), key_answers.end());
    const double backlog_ms = ms_between(flood.ended, *backlog_gone);
    std::printf("%d updates a second for %d s\n", per_second, kFloodSeconds);
    std::printf("frames drawn in each second of the flood:");
    for (int s = 0; s < kFloodSeconds; ++s) std::printf(" %d", frames[static_cast<std::size_t>(s)]);
    std::printf("\nkeys: %zu answered, slowest %.0f ms\n", key_answers.size(), slowest_key);
    std::printf("orders: %d sent, %zu in the order map; order updates: %d sent, %ld journal rows\n",
                flood.orders, orders_held, flood.order_updates, rows);
    std::printf("backlog gone %.0f ms after the flood\n", backlog_ms);
    bench::print_goal("5 frames a second / fewest frames drawn in a second of the flood",
                      5.0 / std::max(fewest, 1), 1.0);
    bench::print_goal("slowest key answer under the flood / 200 ms", slowest_key / 200.0, 1.0);
    const long missing = (flood.orders - static_cast<long>(orders_held)) +
                         (flood.order_updates - std::max(rows, 0L));
    bench::print_goal("order updates missing from the order map or journal / sent",
                      static_cast<double>(missing) / flood.order_updates, 0.0);
    bench::print_goal("backlog left after the flood / 1 s", backlog_ms / 1000.0, 1.0);
    return 0;
}
