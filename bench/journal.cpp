// Journal throughput: rows per second through the order-logger thread (WAL,
// synchronous=NORMAL, queued batches sharing a transaction) for batches of 1
// and 50 orders, beside a bare loop of the same statements (each row's
// look-up of its order, then the insert) inside one transaction on the C
// API, same settings, in the same run. The last lines print the ratios, and the time to
// write 20,000 one-order updates against the quit wait.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "goal_line.hpp"
#include "journal/journal_schema.hpp"
#include "journal/order_journal.hpp"
#include "journal/order_json.hpp"
#include "startup/run_loop.hpp"

namespace {

using ostrelin::Order;
using ostrelin::SharedOrder;
using namespace ostrelin::tui;

// Each timed iteration writes this many rows, and SetItemsProcessed multiplies it by the iteration
// count, so items_per_second reads as rows per second.
constexpr int kRowsPerIteration = 10'000;

// Only the id changes from call to call, and callers keep next_id counting across iterations, so
// every row belongs to a new order id.
Order sample_order(int id) {
    Order o;
    o.account = "ACC-1";
    o.orderId = "O" + std::to_string(id);
    o.version = 1;
    o.instrument = "AAPL";
    o.side = "BUY";
    o.type = "LIMIT";
    o.status = "WORKING";
    o.finalStatus = false;
    o.tif = "DAY";
    o.quantity = 100.0;
    o.limitPrice = 189.5;
    o.issueTime = "2026-03-04T09:05:07Z";
    return o;
}

std::filesystem::path temp_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bench-journal-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place, so the changed pattern is the folder's
    // path; an empty path signals failure.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Sends the batches, then Stop; true once the thread has written them.
bool journal_batches(const std::filesystem::path& db,
                     const std::vector<std::vector<SharedOrder>>& batches) {
    auto logger = start_order_logger_thread(db);
    if (!logger) return false;
    for (const auto& batch : batches) send_orders_to_logger(logger->sender, "A1", batch);
    logger->sender.send(log_message::Stop{});
    // Returns false if the thread has not finished within five minutes, so a stalled logger ends
    // the run instead of hanging it.
    return logger->completion.wait_finished(std::chrono::minutes(5));
}

std::vector<std::vector<SharedOrder>> make_batches(int rows, int batch_size, int& next_id) {
    // Integer division: 10,000 rows at 50 give 200 batches of 50, and at 1 give 10,000 batches of
    // 1; a remainder would be dropped.
    std::vector<std::vector<SharedOrder>> batches(static_cast<std::size_t>(rows / batch_size));
    for (auto& batch : batches) {
        for (int i = 0; i < batch_size; ++i)
            batch.push_back(std::make_shared<const Order>(sample_order(next_id++)));
    }
    return batches;
}

void journal_rows(benchmark::State& state) {
    const int batch_size = static_cast<int>(state.range(0));
    // One folder serves every iteration; its db subfolder is removed before each one, so every
    // iteration starts from an empty journal.
    const std::filesystem::path dir = temp_folder();
    if (dir.empty()) {
        state.SkipWithError("no temp dir");
        return;
    }
    int next_id = 0;
    for (auto _ : state) {
        // Deleting the database and building the orders stay outside the timed part.
        state.PauseTiming();
        std::filesystem::remove_all(dir / "db");
        const auto batches = make_batches(kRowsPerIteration, batch_size, next_id);
        state.ResumeTiming();
        // The timed part spans the thread's start, the sends and the wait for Stop, so logger
        // start-up and shutdown are counted.
        if (!journal_batches(dir / "db" / "orders.db", batches)) {
            state.SkipWithError("journal did not finish");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRowsPerIteration);
    std::filesystem::remove_all(dir);
}

// The journal's own statements on the C API, all rows in one transaction:
// for each row the look-up of its order's newest row, then the insert with
// every parameter bound. What the journal's own cost is measured against.
void bare_insert_loop(benchmark::State& state) {
    const std::filesystem::path dir = temp_folder();
    int next_id = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir / "db");
        std::filesystem::create_directories(dir / "db");
        std::vector<Order> orders;
        for (int i = 0; i < kRowsPerIteration; ++i) orders.push_back(sample_order(next_id++));
        state.ResumeTiming();

        sqlite3* db = nullptr;
        sqlite3_open((dir / "db" / "orders.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, create_orders_table_sql().c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, insert_order_sql().c_str(), -1, &insert, nullptr);
        sqlite3_stmt* newest = nullptr;
        sqlite3_prepare_v2(db, newest_order_row_sql().c_str(), -1, &newest, nullptr);
        // A single transaction for all 10,000 rows, so per-row commits add nothing to the bare
        // figure.
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        for (const Order& o : orders) {
            sqlite3_bind_text(newest, 1, o.orderId->c_str(), -1, SQLITE_TRANSIENT);
            // The look-up is stepped once and reset, and its row is never read; only its cost is
            // counted.
            sqlite3_step(newest);
            sqlite3_reset(newest);
            const std::string raw = order_raw_json(o);
            // The literals live for the whole program and can be bound SQLITE_STATIC;
            // SQLITE_TRANSIENT makes SQLite copy the strings of the row.
            sqlite3_bind_text(insert, 1, "2026-03-04 09:05:07", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, "A1", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, o.orderId->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 5, *o.version);
            sqlite3_bind_text(insert, 6, o.instrument->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, o.side->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, o.type->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, o.status->c_str(), -1, SQLITE_TRANSIENT);
            // Binds 0, matching the sample order's finalStatus of false.
            sqlite3_bind_int64(insert, 10, 0);
            sqlite3_bind_double(insert, 11, *o.quantity);
            sqlite3_bind_double(insert, 12, *o.limitPrice);
            sqlite3_bind_text(insert, 15, o.tif->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 16, o.issueTime->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 18, raw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_finalize(newest);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRowsPerIteration);
    std::filesystem::remove_all(dir);
}

// Real time is reported because the journal's work runs on another thread, which the main thread's
// CPU time would miss.
BENCHMARK(bare_insert_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments give the names journal_rows/1/real_time and journal_rows/50/real_time, which main
// looks up.
BENCHMARK(journal_rows)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's rows per second for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregate runs from repetitions are skipped; the last iteration run of a name sets
            // its rate.
            if (run.run_type != Run::RT_Iteration) continue;
            const auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) rate[run.benchmark_name()] = found->second.value;
        }
        // The console listing is still printed as usual.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

// 20,000 one-order updates, then Stop, as a busy session ends with q.
double quit_after_updates_ms() {
    const std::filesystem::path dir = temp_folder();
    int next_id = 0;
    // 20,000 batches of a single order each, the busiest shape for the logger.
    const auto batches = make_batches(20'000, 1, next_id);
    const auto start = std::chrono::steady_clock::now();
    // The database goes straight into the folder, and the timing includes the logger thread's
    // start.
    const bool done = journal_batches(dir / "orders.db", batches);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(dir);
    // -1 marks a journal that did not finish within the wait.
    return done ? ms : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a case that did not run, for example under a filter, and the bare >
    // 0 checks keep that from becoming a division by zero.
    const double bare = reporter.rate["bare_insert_loop/real_time"];
    if (bare > 0) {
        for (const char* name : {"journal_rows/1/real_time", "journal_rows/50/real_time"}) {
            std::printf("%s / bare insert loop in one transaction: %.2fx\n", name,
                        reporter.rate[name] / bare);
        }
    }
    const double batches_of_50 = reporter.rate["journal_rows/50/real_time"];
    if (bare > 0 && batches_of_50 > 0) {
        ostrelin::bench::print_goal("journal time per row, batches of 50 / bare insert loop",
                                    bare / batches_of_50, 2.0);
    }
    // This runs whatever filter was given.
    const double quit_ms = quit_after_updates_ms();
    const auto wait_ms = static_cast<double>(kJournalQuitWait.count());
    std::printf("20000 one-order updates then Stop: %.0f ms (quit wait %.0f ms)\n", quit_ms,
                wait_ms);
    ostrelin::bench::print_goal("20000 one-order updates written / quit wait",
                                quit_ms < 0 ? HUGE_VAL : quit_ms / wait_ms, 1.0);
    benchmark::Shutdown();
    return 0;
}
