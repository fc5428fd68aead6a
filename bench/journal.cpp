// Journal throughput: rows per second through the order-logger thread, WAL
// mode, one automatic transaction per insert, for batches of 1 and 50 orders.
// The baseline is the same insert run straight on the C API in the same run.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "journal/journal_schema.hpp"
#include "journal/order_journal.hpp"

namespace {

using ostrelin::Order;
using namespace ostrelin::tui;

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

void journal_rows(benchmark::State& state) {
    const int batch_size = static_cast<int>(state.range(0));
    constexpr int batches = 200;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-journal-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temp dir");
        return;
    }
    const std::filesystem::path dir = pattern;
    int next_id = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir / "db");
        std::vector<std::vector<Order>> queued(batches);
        for (auto& batch : queued) {
            for (int i = 0; i < batch_size; ++i) batch.push_back(sample_order(next_id++));
        }
        state.ResumeTiming();

        auto logger = start_order_logger_thread(dir / "db" / "orders.db");
        if (!logger) {
            state.SkipWithError(logger.error().c_str());
            break;
        }
        for (const auto& batch : queued) send_orders_to_logger(logger->sender, "A1", batch);
        logger->sender.send(log_message::Stop{});
        if (!logger->completion.wait_finished(std::chrono::minutes(5))) {
            state.SkipWithError("journal did not finish");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batches * batch_size);
    std::filesystem::remove_all(dir);
}

// Bare inserts with a kept statement: what the journal's own cost is measured against.
void sqlite_insert_baseline(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("bench-baseline-" + std::to_string(::getpid()) + ".db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, std::string(create_orders_table_sql).c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, insert_order_sql.data(), static_cast<int>(insert_order_sql.size()), &insert,
                       nullptr);
    std::int64_t id = 0;
    for (auto _ : state) {
        const std::string order_id = "O" + std::to_string(id++);
        sqlite3_bind_text(insert, 1, "A1", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, order_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, 1);
        sqlite3_bind_text(insert, 17, "{}", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(insert);
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

BENCHMARK(sqlite_insert_baseline)->UseRealTime();
BENCHMARK(journal_rows)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
