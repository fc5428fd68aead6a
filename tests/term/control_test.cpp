// Raw mode and the alternate screen on a pseudo-terminal: given back for a
// stop, taken again after the continue, given back for good at quit.

#include "term/control.hpp"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace ostrelin::term {
namespace {

// Standard input and output lead to a pseudo-terminal for the test's length;
// the test reads what was written from its other side.
class OnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        saved_in_ = ::dup(STDIN_FILENO);
        saved_out_ = ::dup(STDOUT_FILENO);
        ::dup2(slave_, STDIN_FILENO);
        ::dup2(slave_, STDOUT_FILENO);
    }
    void TearDown() override {
        restore_terminal();
        ::dup2(saved_in_, STDIN_FILENO);
        ::dup2(saved_out_, STDOUT_FILENO);
        for (int fd : {saved_in_, saved_out_, slave_, master_}) ::close(fd);
    }

    bool canonical() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return (now.c_lflag & ICANON) != 0;
    }
    // The next `size` bytes that reached the terminal (fewer when none come
    // for seconds).
    std::string written(std::size_t size) const {
        std::string text;
        char bytes[256];
        while (text.size() < size) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1) break;
            const ssize_t n = ::read(master_, bytes, std::min(sizeof bytes, size - text.size()));
            if (n <= 0) break;
            text.append(bytes, static_cast<std::size_t>(n));
        }
        return text;
    }
    void expect_written(const std::string& expected) const {
        EXPECT_EQ(written(expected.size()), expected);
    }

    int master_ = -1;
    int slave_ = -1;
    int saved_in_ = -1;
    int saved_out_ = -1;
};

TEST_F(OnAPty, AStopGivesTheTerminalBackAndTheContinueTakesItAgain) {
    ASSERT_TRUE(enable_raw_mode());
    ASSERT_TRUE(enter_alternate_screen());
    expect_written("\x1b[?1049h");
    ASSERT_FALSE(canonical());

    suspend_terminal();
    EXPECT_TRUE(canonical());
    expect_written("\x1b[0m\x1b[?25h\x1b[?1049l");

    EXPECT_TRUE(resume_terminal());
    EXPECT_FALSE(canonical());
    expect_written("\x1b[?1049h\x1b[?25l");

    // A stop that gave nothing back (SIGSTOP): the shell may have reset the
    // settings, so they are set again.
    termios cooked{};
    ::tcgetattr(slave_, &cooked);
    cooked.c_lflag |= ICANON;
    ::tcsetattr(slave_, TCSANOW, &cooked);
    EXPECT_TRUE(resume_terminal());
    EXPECT_FALSE(canonical());
    expect_written("\x1b[?1049h\x1b[?25l");

    // After the quit has given it back, a continue takes nothing.
    restore_terminal();
    EXPECT_TRUE(canonical());
    expect_written("\x1b[0m\x1b[?25h\x1b[?1049l");
    EXPECT_FALSE(resume_terminal());
    EXPECT_TRUE(canonical());
    ASSERT_TRUE(write_stdout("end"));
    expect_written("end");
}

}  // namespace
}  // namespace ostrelin::term
