// fake-dxtrade: a scripted DXtrade server on 127.0.0.1 (plain HTTP and
// WebSocket) to run the program against. Prints its address, then one line
// per request received. With --reject-reason every order is rejected with
// that text; with --orders N the first replay holds N orders; with
// --tick-ms N a quote goes out every N milliseconds (default 1000).

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "fakes/dxtrade/demo_session.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

int usage() {
    std::cerr << "usage: fake-dxtrade [--port N] [--reject-reason TEXT] [--orders N] "
                 "[--tick-ms N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    unsigned long orders = 3;
    unsigned long tick_ms = 1000;
    std::optional<std::string> reject_reason;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg != "--port" && arg != "--reject-reason" && arg != "--orders" &&
             arg != "--tick-ms") ||
            i + 1 >= argc)
            return usage();
        if (arg == "--reject-reason") {
            reject_reason = argv[++i];
            continue;
        }
        unsigned long& number = arg == "--port" ? port : arg == "--orders" ? orders : tick_ms;
        try {
            number = std::stoul(argv[++i]);
        } catch (const std::exception&) {
            return usage();
        }
        if (port > 65535 || orders > 1000000 || tick_ms < 1 || tick_ms > 60000) return usage();
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        ostrelin::fake::DxTradeSession session("", static_cast<std::uint16_t>(port));
        ostrelin::fake::install_demo_session(session, std::chrono::milliseconds(tick_ms),
                                             reject_reason, static_cast<int>(orders));
        std::cout << "fake-dxtrade listening on " << session.base_url() << " port "
                  << session.server().port() << std::endl;
        std::size_t shown = 0;
        while (!stop_requested) {
            const auto requests = session.server().requests();
            for (; shown < requests.size(); ++shown)
                std::cout << requests[shown].method << " " << requests[shown].target << " "
                          << requests[shown].body << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (const std::exception& e) {
        std::cerr << "fake-dxtrade: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
