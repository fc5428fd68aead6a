#pragma once
// Small helpers the end-to-end tests share: files, shell commands, waiting.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/eventually.hpp"
#include "support/read_file.hpp"

namespace e2e {

using ostrelin::testing::read_file;

// Runs a command line through the shell; its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

using ostrelin::testing::eventually;

// The end of a pane's command: it keeps the pane, and the program's last
// screen, until the test ends its tmux server, then ends itself (a read of the
// gone terminal fails) even where hang-ups are ignored.
inline constexpr const char* kHoldPane = "exec cat >/dev/null";

// A tmux socket name no other server of this or another test program uses:
// a server just killed may still hold its old one.
inline std::string next_socket() {
    static std::atomic<int> made{0};
    return "ostrelin-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

}  // namespace e2e
