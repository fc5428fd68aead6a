// fake-dxtrade: a scripted DXtrade server on 127.0.0.1 (plain HTTP and
// WebSocket) to run the program against. Prints its address, then one line
// per request received. With --reject-reason every order is rejected with
// that text; with --orders N the first replay holds N orders, all on AAPL
// with --one-symbol, in one ORDERS message with --one-message; with
// --arrivals N a new working AAPL order arrives N times a second from the
// first SIGUSR1 on, and "arrivals started" is printed; with --tick-ms N a
// quote goes out every N milliseconds (default 1000); with --tls FILE it
// serves HTTPS and WSS with a certificate made at start, written to FILE for
// the client to trust (OSTRELIN_TEST_CA_FILE). With --live-message the day's
// orders come in one ORDERS message on the live stream 5 s after the replay.
// With --bad-elements the
// replay's ORDERS and POSITIONS hold elements that cannot be read; with
// --split-at N every replay message longer than N bytes goes out as two
// WebSocket messages. A message over the 64 MiB limit: --orders 150000
// --one-message.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "fakes/dxtrade/demo_session.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t arrivals_requested = 0;

void request_stop(int) { stop_requested = 1; }
void request_arrivals(int) { arrivals_requested = 1; }

int usage() {
    std::cerr << "usage: fake-dxtrade [--port N] [--reject-reason TEXT] [--orders N]"
                 " [--tick-ms N] [--one-symbol] [--one-message] [--arrivals N] [--tls FILE]"
                 " [--live-message] [--bad-elements] [--split-at N]\n";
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

}  // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    unsigned long orders = 3;
    unsigned long arrivals = 0;
    ostrelin::fake::DemoOptions options;
    std::optional<std::string> tls_ca_file;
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
        } else if (arg == "--port") {
            if (!read_number(value, 65535, port)) return usage();
        } else if (arg == "--orders") {
            if (!read_number(value, 1000000, orders)) return usage();
        } else if (arg == "--tick-ms") {
            unsigned long tick_ms = 0;
            if (!read_number(value, 60000, tick_ms) || tick_ms < 1) return usage();
            options.tick = std::chrono::milliseconds(tick_ms);
        } else if (arg == "--arrivals") {
            if (!read_number(value, 100000, arrivals)) return usage();
        } else if (arg == "--tls") {
            tls_ca_file = value;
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

    try {
        std::optional<ostrelin::fake::TestCertificate> certificate;
        if (tls_ca_file) {
            certificate = ostrelin::fake::TestCertificate::generate();
            std::ofstream(*tls_ca_file) << certificate->certificate_pem;
        }
        ostrelin::fake::DxTradeSession session("", static_cast<std::uint16_t>(port),
                                               std::move(certificate));
        ostrelin::fake::install_demo_session(session, options);
        std::cout << "fake-dxtrade listening on " << session.base_url() << " port "
                  << session.server().port() << std::endl;
        std::thread pusher;
        if (arrivals > 0) pusher = std::thread([&] { push_arrivals(session, arrivals); });
        std::size_t shown = 0;
        while (!stop_requested) {
            const auto requests = session.server().requests();
            for (; shown < requests.size(); ++shown)
                std::cout << requests[shown].method << " " << requests[shown].target << " "
                          << requests[shown].body << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pusher.joinable()) pusher.join();
    } catch (const std::exception& e) {
        std::cerr << "fake-dxtrade: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
