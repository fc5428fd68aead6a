#pragma once
// Small helpers the end-to-end tests share: files, shell commands, waiting.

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

}  // namespace e2e
