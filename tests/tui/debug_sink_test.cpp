// The front end's debug sink: path expansion, append, and silent failures.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "debug_sink.hpp"

namespace ostrelin::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DebugSink, ExpandsOnlyALeadingTildeSlash) {
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(tui::expand_debug_log_path("~/logs/a.log"), "/home/u/logs/a.log");
    EXPECT_EQ(tui::expand_debug_log_path("~user/a.log"), "~user/a.log");
    EXPECT_EQ(tui::expand_debug_log_path("/tmp/~/a.log"), "/tmp/~/a.log");
    ::unsetenv("HOME");
    EXPECT_EQ(tui::expand_debug_log_path("~/logs/a.log"), "./logs/a.log");
}

TEST(DebugSink, AppendsUnchangedKeepsOldFileWhenNewOneFails) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "debug_sink_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto first = dir / "nested" / "first.log";
    std::ofstream(dir / "blocker") << "x";

    tui::write_debug_sink("dropped before any file\n");
    tui::set_debug_log(first.string());
    EXPECT_EQ(read_file(first), "");
    tui::write_debug_sink("one\n");
    tui::set_debug_log((dir / "blocker" / "x.log").string());
    tui::write_debug_sink("two\n");
    EXPECT_EQ(read_file(first), "one\ntwo\n");

    tui::set_debug_log(first.string());
    tui::write_debug_sink("three\n");
    EXPECT_EQ(read_file(first), "one\ntwo\nthree\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ostrelin::testing
