// fake-gateway: a scripted or demo TWS gateway on 127.0.0.1 for end-to-end runs.
//   fake-gateway [--port N] [--version V]     demo session for every connection
//     [--positions-answered K]                answer only the first K position requests
//                                             of each connection, then stay silent
//     [--foreign-orders]                      another client's order and two entered in TWS
//     [--reject-symbol SYMBOL]                refuse orders for SYMBOL with error 201
//     [--link-lost-at-connect]                TWS reports its link lost (1100) at the API start
//     [--mute-after MS]                       answer nothing from MS milliseconds after connect
//   fake-gateway [--port N] --script FILE     one scripted connection; exit 0 when it passed

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fakes/tws/demo.hpp"
#include "fakes/tws/gateway.hpp"
#include "fakes/tws/script.hpp"

using namespace ostrelin::fake;

int main(int argc, char** argv) {
    int port = 0;
    int version = 187;
    std::string script_path;
    DemoOptions demo;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--port" && has_value) port = std::atoi(argv[++i]);
        else if (arg == "--version" && has_value) version = std::atoi(argv[++i]);
        else if (arg == "--script" && has_value) script_path = argv[++i];
        else if (arg == "--positions-answered" && has_value)
            demo.answered_positions = std::atoi(argv[++i]);
        else if (arg == "--foreign-orders") demo.foreign_orders = true;
        else if (arg == "--reject-symbol" && has_value) demo.reject_symbol = argv[++i];
        else if (arg == "--link-lost-at-connect") demo.link_lost_at_connect = true;
        else if (arg == "--mute-after" && has_value)
            demo.mute_after = std::chrono::milliseconds(std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: fake-gateway [--port N] [--version V] [--positions-answered K] "
                         "[--foreign-orders] [--reject-symbol SYMBOL] [--link-lost-at-connect] "
                         "[--mute-after MS] [--script FILE]\n");
            return 2;
        }
    }
    Script script;
    if (!script_path.empty()) {
        std::ifstream file(script_path);
        if (!file) {
            std::fprintf(stderr, "fake-gateway: cannot read %s\n", script_path.c_str());
            return 2;
        }
        std::stringstream text;
        text << file.rdbuf();
        script = parse_script(text.str());
        if (!script.error.empty()) {
            std::fprintf(stderr, "fake-gateway: %s\n", script.error.c_str());
            return 2;
        }
    }
    FakeGateway gateway(port);
    if (!gateway.listening()) {
        std::fprintf(stderr, "fake-gateway: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on %s\n", gateway.address().c_str());
    std::fflush(stdout);
    while (true) {
        auto connection = gateway.accept(std::chrono::hours(24));
        if (!connection) continue;
        if (script_path.empty()) {
            serve_demo(*connection, version, demo);
            continue;
        }
        const std::string failure = run_script(*connection, script);
        if (failure.empty()) return 0;
        std::fprintf(stderr, "fake-gateway: %s\n", failure.c_str());
        return 1;
    }
}
