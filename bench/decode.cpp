// Stream decode: Atmosphere frame text -> events -> updates -> State, beside a
// plain nlohmann::json::parse of the same JSON text in the same run.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "state.hpp"

namespace {

using ostrelin::State;
namespace dx = ostrelin::dxtrade;

std::string framed(const std::string& json) { return fmt::format("{}|{}", json.size(), json); }

std::string quote_json() {
    std::string body;
    for (int i = 0; i < 10; ++i) {
        body += fmt::format(
            R"({}{{"symbol":"SYM{}","bid":{}.25,"ask":{}.27,"markPrice":{}.26,"date":1700000000{:03}}})",
            i ? "," : "", i, 100 + i, 100 + i, 100 + i, i);
    }
    return R"({"type":"QUOTE","accountId":null,"body":[)" + body + "]}";
}

std::string orders_json() {
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body += fmt::format(
            R"({}{{"orderId":{},"orderCode":"C{}","version":3,"clientOrderId":"web-{}","type":"LIMIT",)"
            R"("status":"WORKING","finalStatus":false,"quantity":{},"limitPrice":187.5,)"
            R"("filledQuantity":0,"remainingQuantity":100,"timeInForce":"DAY","instruments":{{"AAPL":{{}}}},)"
            R"("legs":[{{"instrument":"AAPL","positionEffect":"OPENING","price":187.5,"legRatio":1,"quantity":100}}],)"
            R"("createdTime":1700000000123,"modifiedTime":1700000001456}})",
            i ? "," : "", 900000 + i, i, i, i % 2 ? -100 : 100);
    }
    return R"({"type":"ORDERS","accountId":"A1","body":[)" + body + "]}";
}

std::string positions_json() {
    std::string body;
    for (int i = 0; i < 20; ++i) {
        body += fmt::format(
            R"({}{{"uid":"P{}","accountId":"A1","positionKey":{{"instrumentId":{},"positionCode":"PC{}"}},)"
            R"("quantity":{},"cost":18750.0,"costBasis":187.5,"openCost":18750.0,"marginRate":0.25,)"
            R"("time":1700000000000,"modifiedTime":1700000005000,"userLogin":"user","symbol":"SYM{}"}})",
            i ? "," : "", i, 1000 + i, i, 100 + i, i);
    }
    return R"({"type":"POSITIONS","accountId":"A1","body":[)" + body + "]}";
}

State connected_state() {
    State state;
    for (
        auto& event :
        dx::parse_ws_frame(
            R"({"type":"ACCOUNTS","body":{"currentAccount":{"id":"A1"},"availableAccounts":[{"id":"A1"}]}})")
            .events) {
        dx::apply_dx_event(state, std::move(event));
    }
    return state;
}

void decode(benchmark::State& run, const std::string& frame) {
    State state = connected_state();
    for (auto _ : run) {
        for (auto& event : dx::parse_ws_frame(frame).events) {
            for (auto& update : dx::expand_dx_event(std::move(event)))
                state.apply(std::move(update));
        }
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(run.iterations());
    run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(frame.size()));
}

void baseline(benchmark::State& run, const std::string& json) {
    for (auto _ : run) {
        auto value = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(value);
    }
    run.SetItemsProcessed(run.iterations());
    run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(json.size()));
}

// Keeps the time per iteration of every run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios(const std::vector<std::string>& kinds) const {
        std::printf(
            "\ndecode speed against a plain json parse (parse time / decode time, 1x or more is as "
            "fast):\n");
        for (const std::string& kind : kinds) {
            const auto decoded = times_.find("decode/" + kind);
            const auto parsed = times_.find("json_parse/" + kind);
            if (decoded == times_.end() || parsed == times_.end() || decoded->second <= 0) continue;
            std::printf("  %-12s %.2fx\n", kind.c_str(), parsed->second / decoded->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::pair<std::string, std::string> kinds[] = {
        {"quotes10", quote_json()}, {"orders50", orders_json()}, {"positions20", positions_json()}};
    std::vector<std::string> names;
    for (const auto& [name, json] : kinds) {
        names.push_back(name);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode, framed(json));
        benchmark::RegisterBenchmark(("json_parse/" + name).c_str(), baseline, json);
    }
    benchmark::RegisterBenchmark("decode/heartbeat", decode,
                                 std::string("36|0123abcd-0123-4567-89ab-0123456789ab|1|X"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(names);
    benchmark::Shutdown();
    return 0;
}
