// A limit_buy hotkey from the key press through the App's key handling to the
// second POST (pre-check, then order) at the fake DXtrade server, beside a
// bare libcurl loop that sends the same two requests on one reused
// connection. Run with 2>/dev/null: the broker writes its "[order]" lines to
// standard error, which the real program holds in a pipe while the screen is up.
//
// The goal lines come from the two taken in turn (bare, key, key, bare, ...)
// with the same untimed turn after each, so drift on a busy machine lands on
// both sides of every ratio; each goal is the median of those ratios, with
// their spread.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "bench_app.hpp"
#include "dxtrade/dxtrade_broker.hpp"
#include "dxtrade/headers.hpp"
#include "fakes/dxtrade/server.hpp"
#include "goal_line.hpp"
#include "median_times.hpp"

namespace {

using namespace ostrelin;
using Clock = std::chrono::steady_clock;

constexpr const char* kPreCheckPath = "/api/prospectiveMetrics/orders/single";
constexpr const char* kOrderPath = "/api/orders/single";
constexpr double kGoal = 1.1;
constexpr int kGoalPairs = 1000;

fake::Server& server() {
    static fake::Server* s = [] {
        auto* created = new fake::Server();
        created->on("POST", kPreCheckPath,
                    fake::Reply::with(200, R"({"resultingBP":1234.5,"estimatedBPEffect":-10.1})"));
        created->on("POST", kOrderPath, fake::Reply::with(200, R"({"orderId":"9"})"));
        return created;
    }();
    return *s;
}

std::shared_ptr<Broker> make_broker() {
    auto cookies = std::make_shared<dxtrade::SharedCookieJar>();
    cookies->jar.set("JSESSIONID", "j1");
    auto account = std::make_shared<dxtrade::SharedAccountId>();
    account->id = "1001";
    auto agent = net::Agent::create({.user_agent = std::string(dxtrade::BROWSER_USER_AGENT),
                                     .timeout = std::chrono::seconds(20)});
    // allow_live: no stream tells this broker its accounts' paper flags.
    return std::make_shared<dxtrade::DxTradeBroker>(dxtrade::DxTradeBrokerParts{
        server().base_url(), "csrf-1", "0123abcd-0123-4567-89ab-0123456789ab",
        std::move(*agent), cookies, account, true});
}

// A `limit_buy` hotkey on g, trading through the fake server, SYM3 active.
struct Screen : bench::Screen {
    explicit Screen(int orders) : bench::Screen(orders) {
        const tui::AppTestAccess inside(app);
        inside.set_broker(make_broker());
        inside.set_hotkeys({{"g", "limit_buy", 1.0, std::nullopt}});
        inside.focus_orders() = false;
        inside.positions_table().select(3);  // SYM3, which has the quote
        bench::run_turn(app, *terminal);
    }

    void press() { app.dispatch_key(term::KeyCode::character(U'g'), term::kNoModifiers); }
    bool ordered() const { return app.status().starts_with("Buy SYM3"); }
};

// The same two requests as the broker sends them (the headers and body of its
// last order), through one curl handle.
class BareCurl {
public:
    BareCurl() {
        const auto sent = server().requests();
        const fake::Request& order = sent.back();
        body_ = order.body;
        curl_ = curl_easy_init();
        for (const auto& [name, value] : order.headers) {
            if (name == "Host" || name == "Content-Length" || name == "Accept-Encoding") continue;
            headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(
            curl_, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
    }
    ~BareCurl() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    BareCurl(const BareCurl&) = delete;
    BareCurl& operator=(const BareCurl&) = delete;

    bool send_both() {
        for (const std::string& url : urls_) {
            reply_.clear();
            curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body_.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
            if (curl_easy_perform(curl_) != CURLE_OK) return false;
        }
        return true;
    }

private:
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string body_;
    std::string reply_;
    const std::string urls_[2] = {server().base_url() + kPreCheckPath,
                                  server().base_url() + kOrderPath};
};

// The key arrives while the loop waits for input: its handling, then the next turn.
void hotkey(benchmark::State& run, int orders) {
    Screen screen(orders);
    for (auto _ : run) {
        screen.press();
        run.PauseTiming();
        bench::run_turn(screen.app, *screen.terminal);
        run.ResumeTiming();
    }
    if (!screen.ordered()) run.SkipWithError(screen.app.status().c_str());
}

// The key arrives while a turn is running: it waits for the rest of that turn.
void hotkey_during_turn(benchmark::State& run, int orders) {
    Screen screen(orders);
    for (auto _ : run) {
        bench::run_turn(screen.app, *screen.terminal);
        screen.press();
    }
    if (!screen.ordered()) run.SkipWithError(screen.app.status().c_str());
}

// With the same turn run (untimed) between them as the hotkey bench runs, so
// both see the same caches and the same server thread wake-ups.
void bare_curl(benchmark::State& run, int orders) {
    Screen screen(orders);
    screen.press();
    BareCurl bare;
    for (auto _ : run) {
        if (!bare.send_both()) run.SkipWithError("curl failed");
        run.PauseTiming();
        bench::run_turn(screen.app, *screen.terminal);
        run.ResumeTiming();
    }
}

template <class F>
double seconds_of(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Key to second POST over the two bare POSTs, from kGoalPairs neighbouring
// runs; nullopt when a side failed.
std::optional<bench::Ratio> hotkey_ratio(int orders) {
    Screen screen(orders);
    screen.press();
    BareCurl bare;
    bool sent = true;
    const bench::Ratio ratio = bench::interleaved_ratio(
        kGoalPairs,
        [&] {
            const double plain = seconds_of([&] { sent = bare.send_both() && sent; });
            bench::run_turn(screen.app, *screen.terminal);
            return plain;
        },
        [&] {
            const double key = seconds_of([&] { screen.press(); });
            bench::run_turn(screen.app, *screen.terminal);
            return key;
        });
    if (!sent || !screen.ordered()) return std::nullopt;
    return ratio;
}

class RatioReporter : public bench::MedianTimesReporter {
public:
    void print_ratios(const std::vector<int>& order_counts) const {
        std::printf("\nhotkey to second POST / two bare libcurl POSTs, same orders:\n");
        for (const int orders : order_counts) {
            const std::string n = std::to_string(orders);
            const auto bare = times_.find("bare_curl/" + n + "/real_time");
            if (bare == times_.end() || bare->second <= 0) continue;
            for (const char* kind : {"hotkey/", "during_turn/"}) {
                const auto found = times_.find(kind + n + "/real_time");
                if (found == times_.end()) continue;
                std::printf("  %-18s %.2fx\n", (kind + n).c_str(), found->second / bare->second);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<int> order_counts = {3, 5000};
    for (const int orders : order_counts) {
        const std::string n = std::to_string(orders);
        using Bench = void (*)(benchmark::State&, int);
        const std::pair<const char*, Bench> kinds[] = {
            {"bare_curl/", bare_curl}, {"hotkey/", hotkey}, {"during_turn/", hotkey_during_turn}};
        for (const auto& [kind, function] : kinds) {
            benchmark::RegisterBenchmark((std::string(kind) + n).c_str(), function, orders)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(order_counts);
    benchmark::Shutdown();

    std::printf("\n");
    for (const int orders : order_counts) {
        const auto ratio = hotkey_ratio(orders);
        if (!ratio) {
            std::fprintf(stderr, "the hotkey or the bare requests failed with %d orders\n", orders);
            return 1;
        }
        bench::print_goal(
            fmt::format("hotkey to second POST with {} orders / two bare POSTs", orders), *ratio,
            kGoal);
    }
    return 0;
}
