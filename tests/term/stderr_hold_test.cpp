/*
 * Tests the standard error hold on a file put in place of descriptor 2. Held writes stay out of
 * the file until release_stderr writes them in order. A full hold keeps its newest lines and
 * writes a count of the dropped ones first. hold_stderr holds nothing when standard error is a
 * file. release_stderr_from_signal writes what was held before any later output.
 */
#include "term/stderr_hold.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

namespace fs = std::filesystem;

void write_fd2(std::string_view text) {
    ASSERT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Descriptor 2 points at a fresh file for the test's length; the file stands
// in for the real standard error.
class StderrHold : public ::testing::Test {
protected:
    void SetUp() override {
        // Threadsafe death tests run the test again from the start in the child, which is why
        // SetUp must find the same file through the environment.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A death test's child runs this again: it must find the same file.
        if (const char* inherited = std::getenv("OSTRELIN_HOLD_TEST_FILE")) {
            path_ = inherited;
        } else {
            // The process id keeps test processes running at the same time from sharing one file.
            path_ = fs::temp_directory_path() / ("ostrelin-hold-" + std::to_string(::getpid()));
            ::setenv("OSTRELIN_HOLD_TEST_FILE", path_.c_str(), 1);
        }
        original_ = ::dup(STDERR_FILENO);
        // Opened with O_TRUNC, so each run of SetUp, the death test's child included, starts from
        // an empty file.
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    void TearDown() override {
        ::dup2(original_, STDERR_FILENO);
        ::close(original_);
        fs::remove(path_);
    }

    std::string file_text() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path path_;
    int original_ = -1;
};

TEST_F(StderrHold, HeldLinesComeOutInOrderAfterTheRelease) {
    hold_stderr_always();
    write_fd2("[connect] one\n");
    write_fd2("[order] two\n");
    // Writes through stdio are held as well, and they keep their place among the direct writes.
    std::fputs("library line\n", stderr);
    ::usleep(100'000);
    EXPECT_EQ(file_text(), "");
    release_stderr();
    // After the release, writes go straight to the file again.
    write_fd2("after\n");
    EXPECT_EQ(file_text(), "[connect] one\n[order] two\nlibrary line\nafter\n");
    // A second release has nothing to write.
    release_stderr();
    EXPECT_EQ(file_text(), "[connect] one\n[order] two\nlibrary line\nafter\n");
}

TEST_F(StderrHold, AFullBufferKeepsTheNewestLinesAndSaysHowManyWent) {
    hold_stderr_always(16);
    for (const char* line : {"line 1\n", "line 2\n", "line 3\n", "line 4\n"}) write_fd2(line);
    release_stderr();
    EXPECT_EQ(file_text(),
              "ostrelin-tui: 2 earlier lines of standard error were dropped\nline 3\nline 4\n");
}

TEST_F(StderrHold, NothingIsHeldWhenStandardErrorIsAFile) {
    // hold_stderr decides by what descriptor 2 is. Here it is a regular file, so writes go through
    // at once, unlike with hold_stderr_always.
    hold_stderr();
    write_fd2("at once\n");
    EXPECT_EQ(file_text(), "at once\n");
    release_stderr();
    EXPECT_EQ(file_text(), "at once\n");
}

TEST_F(StderrHold, TheFatalPathWritesWhatWasHeldBeforeTheReport) {
    EXPECT_EXIT(
        {
            hold_stderr_always();
            write_fd2("held 1\n");
            write_fd2("held 2\n");
            release_stderr_from_signal();
            write_fd2("report\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent reads the file only after the child has exited, so the held lines must have
    // reached it before the child's report.
    EXPECT_EQ(file_text(), "held 1\nheld 2\nreport\n");
}

}  // namespace
}  // namespace ostrelin::term
