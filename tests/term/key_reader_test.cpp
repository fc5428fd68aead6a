/*
 * Runs KeyReader on a pipe in place of a terminal. read_key gives an error at the end of input, an
 * empty result when its wait ends with no key, and otherwise a key. The constructor's second
 * argument is the wait before a lone ESC counts as Esc. An optional wake descriptor ends any wait
 * early.
 */
#include "term/key_reader.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace ostrelin::term {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void write(std::string_view s) {
        ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    void close_writer() {
        ::close(fds[1]);
        // Marked as closed so that the destructor does not close the descriptor a second time.
        fds[1] = -1;
    }
};

TEST(KeyReader, ReadsKeysTimesOutAndReportsTheEndOfInput) {
    Pipe pipe;
    KeyReader reader(pipe.fds[0], 20ms);
    // A zero timeout checks once; with nothing written it returns an empty result, not an error.
    auto none = reader.read_key(0ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    pipe.write("a\x1b[B");
    auto a = reader.read_key(5s);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, (KeyEvent{KeyCode::character(U'a'), kNoModifiers}));
    // The Down sequence came in the same write as 'a', so it is already at hand and a zero timeout
    // is enough.
    auto down = reader.read_key(0ms);
    ASSERT_TRUE(down && *down);
    EXPECT_EQ(**down, (KeyEvent{KeyCode::named(KeyKind::Down), kNoModifiers}));

    // A lone ESC becomes Esc once its short wait is over.
    pipe.write("\x1b");
    std::optional<KeyEvent> esc;
    // Reads may return empty while the 20 ms ESC wait runs, so the reader is asked up to 100 times
    // before Esc is required.
    for (int i = 0; i < 100 && !esc; ++i) {
        auto r = reader.read_key(100ms);
        ASSERT_TRUE(r);
        esc = *r;
    }
    EXPECT_EQ(esc, (KeyEvent{KeyCode::named(KeyKind::Esc), kNoModifiers}));

    pipe.close_writer();
    auto end = reader.read_key(5s);
    // Closing the only writer makes the reader see the end of input, which is reported as an Io
    // error.
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().kind(), ErrorKind::Io);
}

TEST(KeyReader, AReadableWakeDescriptorEndsTheWaitAtOnce) {
    Pipe input;
    Pipe wake;
    KeyReader reader(input.fds[0], 20ms, wake.fds[0]);
    wake.write("x");
    const auto started = std::chrono::steady_clock::now();
    auto woken = reader.read_key(10s);
    ASSERT_TRUE(woken);
    // The readable wake descriptor makes read_key return empty well before its 10 s timeout.
    EXPECT_FALSE(*woken);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // It stays readable: the caller is expected to stop reading.
    input.write("a");
    auto again = reader.read_key(10s);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
}

TEST(KeyReader, SequenceSplitAcrossWritesIsOneKey) {
    Pipe pipe;
    KeyReader reader(pipe.fds[0], 5s);  // long wait: the halves must join, not time out
    pipe.write("\x1b[1;");
    auto first = reader.read_key(10ms);
    ASSERT_TRUE(first);
    // The half sequence is held back, not decoded, so the short read returns empty.
    EXPECT_FALSE(*first);
    pipe.write("5A");
    auto up = reader.read_key(5s);
    ASSERT_TRUE(up && *up);
    EXPECT_EQ(**up, (KeyEvent{KeyCode::named(KeyKind::Up), kCtrl}));
}

}  // namespace
}  // namespace ostrelin::term
