// Journal throughput: rows per second through the order-logger thread, WAL
// mode, one automatic transaction per insert, for batches of 1 and 50 orders.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

BENCHMARK(journal_rows)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
