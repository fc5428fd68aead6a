// fake-dxtrade: a scripted DXtrade server on 127.0.0.1 (plain HTTP and
// WebSocket) to run the program against. Prints its address, then one line
// per request received. With --reject-reason every order is rejected with
// that text on the stream, with --reject-reply in the order reply itself;
// --stall-order: the order reply never ends; --odd-cookies: the login sets
// cookies no request may carry; --redirect PATH=URL: requests to PATH get a
// 307 to URL (repeatable); with --orders N the first replay holds N orders, all on AAPL
// with --one-symbol, in one ORDERS message with --one-message; with
// --history-orders N each order-history request (the r key) is answered by
// pushing a busy day of N orders in one ORDERS message; with
// --arrivals N a new working AAPL order arrives N times a second from the
// first SIGUSR1 on, and "arrivals started" is printed; with --tick-ms N a
// quote goes out every N milliseconds (default 1000); with --order-push-ms N
// a new order's update goes out N milliseconds after its reply, which names
// the order's id with --order-id-in-reply; with --tls FILE it
// serves HTTPS and WSS with a certificate made at start, written to FILE for
// the client to trust (OSTRELIN_TEST_CA_FILE); with --request-log FILE each
// request answered is written to FILE as one JSON line (method, target,
// headers, body, and the steady-clock nanoseconds when its first bytes arrived
// and when its reply was written), for benches that time a client from outside.
// With --live-message the day's orders come in one ORDERS message on the live
// stream 5 s after the replay. With --bad-elements the replay's ORDERS and
// POSITIONS hold elements that cannot be read; with --split-at N every replay
// message longer than N bytes goes out as two WebSocket messages. A message
// over the 64 MiB limit: --orders 150000 --one-message.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/dxtrade/demo_session.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t arrivals_requested = 0;

void request_stop(int) { stop_requested = 1; }
void request_arrivals(int) { arrivals_requested = 1; }

int usage() {
    std::cerr << "usage: fake-dxtrade [--port N] [--reject-reason TEXT] [--reject-reply TEXT]"
                 " [--stall-order] [--odd-cookies] [--redirect PATH=URL] [--orders N]"
                 " [--tick-ms N] [--one-symbol] [--one-message] [--history-orders N]"
                 " [--arrivals N] [--order-push-ms N] [--order-id-in-reply] [--tls FILE]"
                 " [--request-log FILE] [--live-message] [--bad-elements] [--split-at N]\n";
    return 2;
}

bool read_number(const char* text, unsigned long limit, unsigned long& number) {
    try {
        number = std::stoul(text);
    } catch (const std::exception&) {
        return false;
    }
    return number <= limit;
}

// Pushes `per_second` new orders a second, evenly spaced, until stopped.
void push_arrivals(ostrelin::fake::DxTradeSession& session, unsigned long per_second) {
    while (!stop_requested && !arrivals_requested)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop_requested) return;
    std::cout << "arrivals started" << std::endl;
    const auto spacing = std::chrono::nanoseconds(1'000'000'000 / per_second);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !stop_requested; ++n) {
        session.push(ostrelin::fake::arriving_order_frame(n));
        next += spacing;
        std::this_thread::sleep_until(next);
    }
}

std::int64_t steady_ns(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The answered requests as JSON lines, taken on the connection threads (only a
// copy there, so that timing the next request is not held up) and written by
// the main loop.
class RequestLog {
public:
    explicit RequestLog(const std::string& path) : out_(path) {}
    bool is_open() const { return out_.is_open(); }

    void add(const ostrelin::fake::Request& request, std::chrono::steady_clock::time_point first,
             std::chrono::steady_clock::time_point end) {
        const std::lock_guard lock(mutex_);
        taken_.push_back({request, steady_ns(first), steady_ns(end)});
    }

    void write_taken() {
        std::vector<Taken> taken;
        {
            const std::lock_guard lock(mutex_);
            taken.swap(taken_);
        }
        for (const Taken& t : taken) {
            nlohmann::json line = {
                {"method", t.request.method},       {"target", t.request.target},
                {"headers", t.request.headers},     {"body", t.request.body},
                {"first_byte_ns", t.first_byte_ns}, {"reply_end_ns", t.reply_end_ns}};
            out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        }
        if (!taken.empty()) out_.flush();
    }

private:
    struct Taken {
        ostrelin::fake::Request request;
        std::int64_t first_byte_ns;
        std::int64_t reply_end_ns;
    };
    std::ofstream out_;
    std::mutex mutex_;
    std::vector<Taken> taken_;
};

}  // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    unsigned long orders = 3;
    unsigned long arrivals = 0;
    ostrelin::fake::DemoOptions options;
    std::optional<std::string> tls_ca_file;
    std::optional<std::string> request_log_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--one-symbol") {
            options.one_symbol = true;
            continue;
        }
        if (arg == "--one-message") {
            options.one_message = true;
            continue;
        }
        if (arg == "--stall-order") {
            options.stall_order = true;
            continue;
        }
        if (arg == "--odd-cookies") {
            options.odd_cookies = true;
            continue;
        }
        if (arg == "--order-id-in-reply") {
            options.order_id_in_reply = true;
            continue;
        }
        if (arg == "--live-message") {
            options.live_message = true;
            continue;
        }
        if (arg == "--bad-elements") {
            options.bad_elements = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        if (arg == "--reject-reason") {
            options.reject_reason = value;
        } else if (arg == "--reject-reply") {
            options.reject_reply = value;
        } else if (arg == "--redirect") {
            const std::string rule = value;
            const auto eq = rule.find('=');
            if (eq == std::string::npos || eq == 0) return usage();
            options.redirects.emplace_back(rule.substr(0, eq), rule.substr(eq + 1));
        } else if (arg == "--port") {
            if (!read_number(value, 65535, port)) return usage();
        } else if (arg == "--orders") {
            if (!read_number(value, 1000000, orders)) return usage();
        } else if (arg == "--history-orders") {
            unsigned long history = 0;
            if (!read_number(value, 1000000, history)) return usage();
            options.history_orders = static_cast<int>(history);
        } else if (arg == "--tick-ms") {
            unsigned long tick_ms = 0;
            if (!read_number(value, 60000, tick_ms) || tick_ms < 1) return usage();
            options.tick = std::chrono::milliseconds(tick_ms);
        } else if (arg == "--order-push-ms") {
            unsigned long push_ms = 0;
            if (!read_number(value, 600000, push_ms)) return usage();
            options.order_push_delay = std::chrono::milliseconds(push_ms);
        } else if (arg == "--arrivals") {
            if (!read_number(value, 100000, arrivals)) return usage();
        } else if (arg == "--tls") {
            tls_ca_file = value;
        } else if (arg == "--request-log") {
            request_log_file = value;
        } else if (arg == "--split-at") {
            unsigned long at = 0;
            if (!read_number(value, 1UL << 30, at) || at < 1) return usage();
            options.split_at = at;
        } else {
            return usage();
        }
    }
    options.orders = static_cast<int>(orders);
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, request_arrivals);

    // Before the session: its connection threads write to it until they end.
    std::optional<RequestLog> request_log;
    if (request_log_file) {
        request_log.emplace(*request_log_file);
        if (!request_log->is_open()) {
            std::cerr << "fake-dxtrade: cannot write " << *request_log_file << "\n";
            return 1;
        }
    }
    try {
        std::optional<ostrelin::fake::TestCertificate> certificate;
        if (tls_ca_file) {
            certificate = ostrelin::fake::TestCertificate::generate();
            std::ofstream(*tls_ca_file) << certificate->certificate_pem;
        }
        ostrelin::fake::DxTradeSession session("", static_cast<std::uint16_t>(port),
                                               std::move(certificate));
        ostrelin::fake::install_demo_session(session, options);
        if (request_log) {
            session.server().on_replied(
                [&request_log](const ostrelin::fake::Request& request, auto first, auto end) {
                    request_log->add(request, first, end);
                });
        }
        std::cout << "fake-dxtrade listening on " << session.base_url() << " port "
                  << session.server().port() << std::endl;
        std::thread pusher;
        if (arrivals > 0) pusher = std::thread([&] { push_arrivals(session, arrivals); });
        std::size_t shown = 0;
        while (!stop_requested) {
            for (const auto& request : session.server().requests_from(shown)) {
                std::cout << request.method << " " << request.target << " " << request.body
                          << std::endl;
                ++shown;
            }
            if (request_log) request_log->write_taken();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (request_log) request_log->write_taken();
        if (pusher.joinable()) pusher.join();
    } catch (const std::exception& e) {
        std::cerr << "fake-dxtrade: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
