// The front end's debug sink: path expansion, append, and silent failures.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "debug/debug_sink.hpp"
#include "support/read_file.hpp"

namespace ostrelin::testing {
namespace {

// Only a leading "~/" is expanded from HOME; "~user" and a tilde later in the path stay as typed.
// With HOME unset, the "~" becomes ".".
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
    // A regular file named "blocker" makes "blocker/x.log" impossible to create.
    std::ofstream(dir / "blocker") << "x";

    // Text written before any log is set is dropped, not buffered: the first file later starts
    // empty.
    tui::write_debug_sink("dropped before any file\n");
    tui::set_debug_log(first.string());
    EXPECT_EQ(read_file(first), "");
    tui::write_debug_sink("one\n");
    // This path fails, so the sink stays on the first file and "two" lands there.
    tui::set_debug_log((dir / "blocker" / "x.log").string());
    tui::write_debug_sink("two\n");
    EXPECT_EQ(read_file(first), "one\ntwo\n");

    // Setting the same path again appends rather than truncating.
    tui::set_debug_log(first.string());
    tui::write_debug_sink("three\n");
    EXPECT_EQ(read_file(first), "one\ntwo\nthree\n");
    std::filesystem::remove_all(dir);
}

TEST(DebugSink, ANewFileIsTheUsersAloneAnOldOneKeepsItsMode) {
    namespace fs = std::filesystem;
    const auto dir = fs::path(::testing::TempDir()) / "debug_sink_mode_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Whatever the umask: the folders made 0700, the file 0600.
    const auto fresh = dir / "made" / "fresh.log";
    // A zero umask would let a default mode through, so the 0600 file and 0700 folder below show
    // the modes are set explicitly.
    const mode_t saved = ::umask(0);
    tui::set_debug_log(fresh.string());
    ::umask(saved);
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "made").permissions() & fs::perms::all, fs::perms::owner_all);

    const auto shared = dir / "shared.log";
    std::ofstream(shared) << "old\n";
    // An existing file is appended to and keeps its 0640 mode rather than being narrowed to 0600.
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    tui::set_debug_log(shared.string());
    tui::write_debug_sink("new\n");
    EXPECT_EQ(read_file(shared), "old\nnew\n");
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::remove_all(dir);
}

// A FIFO nobody reads would block the open, and so the start-up, for good.
TEST(DebugSink, AFifoWithoutAReaderIsNoSink) {
    namespace fs = std::filesystem;
    const auto dir = fs::path(::testing::TempDir()) / "debug_sink_fifo_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto file = dir / "file.log";
    // An ordinary file is set first so the failed FIFO switch can be seen keeping it.
    tui::set_debug_log(file.string());
    const auto fifo = dir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Must return without blocking and leave the earlier file as the sink.
    tui::set_debug_log(fifo.string());
    tui::write_debug_sink("still here\n");
    EXPECT_EQ(read_file(file), "still here\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ostrelin::testing
