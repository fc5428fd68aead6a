#include "log_sink.hpp"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "detail/line_queue.hpp"

namespace ostrelin {
namespace {

using namespace std::chrono_literals;

std::string note(std::size_t dropped) {
    return "ostrelin-tui: " + std::to_string(dropped) +
           " earlier lines of standard error were dropped\n";
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Everything readable from `fd` until its write end is closed.
std::string read_to_end(int fd) {
    std::string text;
    char bytes[65536];
    for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;)
        text.append(bytes, static_cast<std::size_t>(n));
    return text;
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (ends[0] >= 0) ::close(std::exchange(ends[0], -1));
    }
    void close_write() {
        if (ends[1] >= 0) ::close(std::exchange(ends[1], -1));
    }
    int read_end() const { return ends[0]; }
    int write_end() const { return ends[1]; }
    int ends[2] = {-1, -1};
};

TEST(StderrSink, WritesTheLineAsGiven) {
    testing::internal::CaptureStderr();
    stderr_sink().write_line("[connect] one\n");
    stderr_sink().write_line("no line end");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[connect] one\nno line end");
}

TEST(StderrSink, LongLinesOfManyThreadsComeOutWholeOnAPipe) {
    // Far over PIPE_BUF, so a pipe takes each line in several pieces.
    Pipe pipe;
    auto read = std::async(std::launch::async, [&] { return read_to_end(pipe.read_end()); });
    {
        StderrSink sink(pipe.write_end());
        std::vector<std::thread> writers;
        for (char tag : {'a', 'b', 'c', 'd'})
            writers.emplace_back([&sink, tag] {
                for (int i = 0; i < 20; ++i) sink.write_line(std::string(30000, tag) + "\n");
            });
        for (auto& writer : writers) writer.join();
    }
    pipe.close_write();
    const std::vector<std::string> lines = split_lines(read.get());
    ASSERT_EQ(lines.size(), 80u);
    for (const std::string& line : lines)
        EXPECT_EQ(line, std::string(30000, line[0])) << "torn line";
}

TEST(StderrSink, ALineOverTheLimitIsCutBetweenCharacters) {
    const std::string euro = "\xe2\x82\xac";
    const struct {
        std::string line;
        std::string written;
    } cases[] = {
        {std::string(kLogLineLimit, 'x') + "\n", std::string(kLogLineLimit, 'x') + "\n"},
        {std::string(kLogLineLimit, 'x'), std::string(kLogLineLimit, 'x')},
        {std::string(kLogLineLimit + 1, 'x') + "\n",
         std::string(kLogLineLimit, 'x') + "... (cut, 65537 bytes in all)\n"},
        // The limit falls after the first or the second byte of a character.
        {std::string(kLogLineLimit - 1, 'x') + euro + "\n",
         std::string(kLogLineLimit - 1, 'x') + "... (cut, 65538 bytes in all)\n"},
        {std::string(kLogLineLimit - 2, 'x') + euro + "tail",
         std::string(kLogLineLimit - 2, 'x') + "... (cut, 65541 bytes in all)"},
        // The limit falls inside an escape of outside text, or between the
        // halves of a UTF-16 pair: the escape goes whole.
        {std::string(kLogLineLimit - 3, 'x') + "\\u202e tail\n",
         std::string(kLogLineLimit - 3, 'x') + "... (cut, 65544 bytes in all)\n"},
        {std::string(kLogLineLimit - 1, 'x') + "\\x9b tail",
         std::string(kLogLineLimit - 1, 'x') + "... (cut, 65544 bytes in all)"},
        {std::string(kLogLineLimit - 6, 'x') + "\\udb40\\udc41 tail",
         std::string(kLogLineLimit - 6, 'x') + "... (cut, 65547 bytes in all)"},
        {std::string(kLogLineLimit - 6, 'x') + "\\u2028\\u2029 tail",
         std::string(kLogLineLimit - 6, 'x') + "\\u2028... (cut, 65547 bytes in all)"},
        // A backslash that begins no escape is cut like any other byte.
        {std::string(kLogLineLimit - 2, 'x') + "\\uzz tail",
         std::string(kLogLineLimit - 2, 'x') + "\\u... (cut, 65543 bytes in all)"},
        {"[ws] ORDER REJECTED: symbol=X reason=" + std::string(6'000'000, 'r') + "\n",
         "[ws] ORDER REJECTED: symbol=X reason=" + std::string(kLogLineLimit - 37, 'r') +
             "... (cut, 6000037 bytes in all)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_long_line(c.line), c.written) << c.line.size();
        Pipe pipe;
        auto read = std::async(std::launch::async, [&] { return read_to_end(pipe.read_end()); });
        StderrSink(pipe.write_end()).write_line(c.line);
        pipe.close_write();
        EXPECT_EQ(read.get(), c.written) << c.line.size();
    }
}

TEST(StderrSink, APipeNobodyReadsNeverHoldsTheWriterAndLosesTheOldestLines) {
    Pipe pipe;
    StderrSink sink(pipe.write_end());
    sink.buffer_if_pipe(64 * 1024);
    // Well over what the pipe, one write in flight and the buffer hold together
    // (64 KiB each).
    constexpr int kLines = 16000;
    auto writes = std::async(std::launch::async, [&] {
        for (int i = 0; i < kLines; ++i) sink.write_line(fmt::format("[state] line {:06}\n", i));
    });
    ASSERT_EQ(writes.wait_for(60s), std::future_status::ready) << "a writer waited on the pipe";
    // Still nobody reads: a flush gives up.
    sink.flush(50ms);

    auto read = std::async(std::launch::async, [&] { return read_to_end(pipe.read_end()); });
    sink.flush(60s);
    pipe.close_write();
    const std::vector<std::string> lines = split_lines(read.get());
    // Lines come out in order, and wherever some went missing a note says how
    // many, at their place; the newest is there.
    std::size_t next = 0;
    std::size_t said_dropped = 0;
    std::size_t notes = 0;
    for (const std::string& line : lines) {
        if (!line.starts_with("[state]")) {
            const std::size_t dropped = std::stoul(line.substr(14));
            EXPECT_EQ(line + "\n", note(dropped));
            said_dropped += dropped;
            ++notes;
            continue;
        }
        const std::size_t number = std::stoul(line.substr(13));
        EXPECT_EQ(number, next + said_dropped) << line;
        next = number + 1;
        said_dropped = 0;
    }
    EXPECT_GE(notes, 1u);
    EXPECT_EQ(next, static_cast<std::size_t>(kLines));
}

TEST(StderrSink, BufferingNeedsAPipeOrASocket) {
    char path[] = "/tmp/ostrelin-sink-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    {
        StderrSink sink(file);
        sink.buffer_if_pipe();
        sink.write_line("at once\n");
        // Written before write_line returned: no writer thread in between.
        EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 8);
    }
    ::close(file);
    ::unlink(path);
}

// What reaches the descriptor after a write failed: a reader that went away
// stops all writing (the descriptor may be reused for something else), a
// full disk loses only the line it refused.
TEST(StderrSink, AfterAFailedWrite) {
    std::signal(SIGPIPE, SIG_IGN);
    const struct {
        const char* name;
        bool buffered;
        bool reader_gone;  // else a full disk
        const char* later;
    } cases[] = {
        {"reader gone", false, true, ""},
        {"reader gone, buffered", true, true, ""},
        {"full disk", false, false, "second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe first;
        int fd = first.write_end();
        if (c.reader_gone) {
            first.close_read();
        } else {
            fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
        }
        StderrSink sink(fd);
        if (c.buffered) sink.buffer_if_pipe();
        sink.write_line("first\n");
        sink.flush(60s);
        // The same descriptor now leads to a reader.
        Pipe next;
        ASSERT_GE(::dup2(next.write_end(), fd), 0);
        sink.write_line("second\n");
        sink.flush(60s);
        ::close(fd);
        next.close_write();
        EXPECT_EQ(read_to_end(next.read_end()), c.later);
    }
}

TEST(LineQueue, KeepsTheNewestWholeLinesAndSaysHowManyWent) {
    const struct {
        std::size_t capacity;
        std::vector<std::string> pushed;
        std::size_t take_limit;
        std::vector<std::string> taken;  // one text per take until empty
    } cases[] = {
        {64, {"one\n", "two\n"}, 1024, {"one\ntwo\n"}},
        // One take holds whole lines up to its limit, and at least one.
        {64, {"one\n", "two\n", "three\n"}, 8, {"one\ntwo\n", "three\n"}},
        {64, {"a long line\n"}, 4, {"a long line\n"}},
        // Full: the oldest whole lines go, and the next take says so first.
        {10, {"aaaa\n", "bbbb\n", "cc\n"}, 1024, {note(1) + "bbbb\ncc\n"}},
        {10, {"aa\n", "bb\n", "cc\n", "dddddd\n"}, 1024, {note(2) + "cc\ndddddd\n"}},
        // A line larger than the whole buffer is dropped itself.
        {4, {"ab\n", "far too long\n"}, 1024, {note(1) + "ab\n"}},
        {4, {"far too long\n"}, 1024, {note(1)}},
    };
    for (const auto& c : cases) {
        LineQueue queue(c.capacity);
        for (const auto& line : c.pushed) {
            queue.push(line);
            EXPECT_LE(queue.bytes(), c.capacity);
        }
        std::vector<std::string> taken;
        while (!queue.empty()) {
            std::string out;
            queue.take(out, c.take_limit);
            taken.push_back(out);
        }
        EXPECT_EQ(taken, c.taken) << c.pushed.back();
    }
}

TEST(LineQueue, AGapAfterATakeIsToldAtItsPlace) {
    LineQueue queue(8);
    std::string out;
    queue.push("1111\n");
    queue.take(out, 1024);
    queue.push("222\n");
    queue.push("333\n");
    queue.push("444\n");
    queue.take(out, 1024);
    EXPECT_EQ(out, "1111\n" + note(1) + "333\n444\n");
}

TEST(DroppedLinesNote, FitsItsBufferForAnyCount) {
    char text[kDroppedLinesNoteSize];
    EXPECT_EQ(std::string(text, dropped_lines_note(1234567, text)), note(1234567));
    EXPECT_EQ(std::string(text, dropped_lines_note(0, text)), note(0));
    const std::size_t largest = dropped_lines_note(SIZE_MAX, text);
    EXPECT_EQ(std::string(text, largest), note(SIZE_MAX));
}

TEST(RecordingSink, LinesOfManyThreadsStayWholeAndInEachThreadsOrder) {
    RecordingSink log;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.write_line("[t" + std::to_string(t) + "] " + std::to_string(i) + "\n");
        });
    for (auto& writer : writers) writer.join();

    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const std::string& line : lines) {
        const int t = line[2] - '0';
        EXPECT_EQ(line, "[t" + std::to_string(t) + "] " + std::to_string(next[t]++) + "\n");
    }
    EXPECT_EQ(log.size(), 2000u);
    EXPECT_EQ(log.text(1998), lines[1998] + lines[1999]);
}

}  // namespace
}  // namespace ostrelin
