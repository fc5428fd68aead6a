// Stream decode: Atmosphere frame text -> events -> updates -> State, beside a
// plain nlohmann::json::parse of the same JSON text, interleaved in one run.
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "goal_line.hpp"
#include "state.hpp"

namespace {

using ostrelin::State;
namespace dx = ostrelin::dxtrade;

// Wraps the JSON in the length-prefixed frame form that decode_once is fed: the byte count, a bar,
// then the text, so a 12-byte body becomes "12|" followed by those 12 bytes.
std::string framed(const std::string& json) { return fmt::format("{}|{}", json.size(), json); }

std::string quote_json() {
    std::string body;
    // Each element after the first gets a leading comma; the date ends in i padded to three
    // digits, so i = 7 gives 1700000000007.
    for (int i = 0; i < 10; ++i) {
        body += fmt::format(
            R"({}{{"symbol":"SYM{}","bid":{}.25,"ask":{}.27,"markPrice":{}.26,"date":1700000000{:03}}})",
            i ? "," : "", i, 100 + i, 100 + i, 100 + i, i);
    }
    return R"({"type":"QUOTE","accountId":null,"body":[)" + body + "]}";
}

std::string orders_json() {
    std::string body;
    // Fifty working AAPL orders with ids 900000 to 900049, whose quantity flips between 100 for
    // even i and -100 for odd i.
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
    // Twenty positions with instrument ids 1000 to 1019 and quantities 100 to 119, all under
    // account A1.
    for (int i = 0; i < 20; ++i) {
        body += fmt::format(
            R"({}{{"uid":"P{}","accountId":"A1","positionKey":{{"instrumentId":{},"positionCode":"PC{}"}},)"
            R"("quantity":{},"cost":18750.0,"costBasis":187.5,"openCost":18750.0,"marginRate":0.25,)"
            R"("time":1700000000000,"modifiedTime":1700000005000,"userLogin":"user","symbol":"SYM{}"}})",
            i ? "," : "", i, 1000 + i, i, 100 + i, i);
    }
    return R"({"type":"POSITIONS","accountId":"A1","body":[)" + body + "]}";
}

// Applies one ACCOUNTS event so the state has A1 as its current and only available account before
// any timed message, the same account the ORDERS and POSITIONS bodies name.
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

// What the stream thread and the front end do with one message: frame parsing,
// decoding, expansion, State::apply, and the order arrivals taken (the front
// end takes them after every message).
void decode_once(State& state, const std::string& frame) {
    for (auto& event : dx::parse_ws_frame(frame).events) {
        for (auto& update : dx::expand_dx_event(std::move(event))) state.apply(std::move(update));
    }
    // Swapping with an empty deque takes the arrivals out of the state, so its queue starts empty
    // for the next message and does not grow over the run; DoNotOptimize keeps the taken orders
    // from being dropped.
    std::deque<ostrelin::SharedOrder> taken;
    taken.swap(state.order_arrivals);
    benchmark::DoNotOptimize(taken);
}

using Clock = std::chrono::steady_clock;

double elapsed_ns(Clock::time_point since) {
    return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

// Each iteration decodes the frame, then parses its JSON bare, each timed on
// its own, so drift over the run lands on both alike.
void decode_beside_parse(benchmark::State& run, const std::string& json) {
    // The frame is built once, outside the loop, and the same state carries over from one
    // iteration to the next.
    const std::string frame = framed(json);
    State state = connected_state();
    double decode_ns = 0;
    double parse_ns = 0;
    for (auto _ : run) {
        // Both sides are timed by hand on steady_clock, each into its own total, while the
        // library's own timer measures the pair together.
        auto start = Clock::now();
        decode_once(state, frame);
        decode_ns += elapsed_ns(start);
        start = Clock::now();
        auto value = nlohmann::json::parse(json);
        benchmark::DoNotOptimize(value);
        parse_ns += elapsed_ns(start);
    }
    // Totals become microseconds per iteration: 5,000,000 ns of decoding over 1,000 iterations
    // gives decode_us = 5.
    const auto n = static_cast<double>(run.iterations());
    run.counters["decode_us"] = decode_ns / n / 1000;
    run.counters["parse_us"] = parse_ns / n / 1000;
}

// Sets no counters, so RatioReporter leaves this case out of the ratios and goals.
void decode_alone(benchmark::State& run, const std::string& frame) {
    State state = connected_state();
    for (auto _ : run) decode_once(state, frame);
}

// Keeps each case's decode and parse times (the median with repetitions) to
// print the ratios and goals at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Only the median aggregate is kept among aggregates; plain runs pass too, and a later
            // run of the same function name overwrites the earlier entry.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const auto decode = run.counters.find("decode_us");
            const auto parse = run.counters.find("parse_us");
            // Cases that lack either counter, such as heartbeat, are skipped.
            if (decode == run.counters.end() || parse == run.counters.end()) continue;
            times_[run.run_name.function_name] = {decode->second.value, parse->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool print_goals() const {
        bool all_hold = true;
        for (const auto& [name, times] : times_) {
            const auto [decode, parse] = times;
            // A zero or negative time is skipped so neither ratio divides by zero.
            if (decode <= 0 || parse <= 0) continue;
            std::printf("%s: decode %.2f us, bare parse %.2f us, %.2fx as fast\n", name.c_str(),
                        decode, parse, parse / decode);
            // The goal is decode / parse <= 1.0, the inverse of the printed "as fast" figure: 3 us
            // of decode against 4 us of parse prints 1.33x as fast and a goal of 0.75x, which
            // holds.
            all_hold &= ostrelin::bench::print_goal(name + " decode time / bare parse time",
                                                    decode / parse, 1.0);
        }
        return all_hold;
    }

private:
    // Function name to (decode_us, parse_us); the ordered map prints the goals in name order.
    std::map<std::string, std::pair<double, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::pair<std::string, std::string> kinds[] = {
        {"quotes10", quote_json()}, {"orders50", orders_json()}, {"positions20", positions_json()}};
    for (const auto& [name, json] : kinds)
        benchmark::RegisterBenchmark(name.c_str(), decode_beside_parse, json);
    // This frame is timed through decode alone, with no JSON parse beside it.
    benchmark::RegisterBenchmark("heartbeat", decode_alone,
                                 std::string("36|0123abcd-0123-4567-89ab-0123456789ab|1|X"));
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The result of print_goals is not used, so the exit status is 0 whether or not every goal
    // holds.
    reporter.print_goals();
    benchmark::Shutdown();
    return 0;
}
