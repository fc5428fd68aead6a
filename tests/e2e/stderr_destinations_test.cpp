// The real program with standard error on a pipe whose reader went away, a
// slow one, one nobody reads, a full disk or closed: none of them ends the
// program, loses its terminal or holds the screen and the stream.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::Pane;
using e2e::PaneRun;
using e2e::read_file;
using e2e::side_by_side;
namespace fs = std::filesystem;

struct Destination {
    const char* name;
    std::string before;
    std::string stderr_to;
    // A file the reader writes, and what it must hold.
    std::string reader_out;
    std::string read;
    // Where descriptor 2 leads while the program runs, when it matters.
    std::string fd2 = "";
};

// The destinations for a run in folder `d`.
std::vector<Destination> destinations(const std::string& d) {
    return {
        {"a pipe closed after 10 bytes",
         "mkfifo " + d + "/fifo; head -c 10 " + d + "/fifo > " + d + "/head.out &",
         "2>" + d + "/fifo", "head.out", "[connect] "},
        {"a slow pipe",
         "mkfifo " + d + "/fifo; (while IFS= read -r line; do echo \"$line\"; sleep 0.02; done < " +
             d + "/fifo > " + d + "/slow.out) &",
         "2>" + d + "/fifo", "slow.out", "(order)"},
        {"a full disk", "", "2>/dev/full", "", ""},
        // Closed: nothing opened later (a pipe, the journal) may become it.
        {"closed", "", "2>&-", "", "", "/dev/null"},
    };
}

TEST_F(PaneRun, StandardErrorThatFailsOrLagsEndsNothing) {
    side_by_side(destinations("").size(), [&](Pane& pane, std::size_t i) {
        const Destination c = destinations(pane.dir_.string())[i];
        SCOPED_TRACE(c.name);
        pane.start_fake();
        pane.start_program({.stderr_to = c.stderr_to, .before = c.before});
        pane.connect_and_order();
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        if (!c.fd2.empty()) {
            EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pane.program_pid()) + "/fd/2"),
                      c.fd2);
        }
        pane.keys("q");
        ASSERT_TRUE(pane.exited()) << pane.screen();
        EXPECT_EQ(pane.exit_status(), "0\n");
        pane.expect_terminal_given_back();
        EXPECT_EQ(pane.journal_rows("ORD-100"), 1);
        if (!c.reader_out.empty()) {
            EXPECT_TRUE(eventually([&] {
                return read_file(pane.dir_ / c.reader_out).find(c.read) != std::string::npos;
            })) << read_file(pane.dir_ / c.reader_out);
        }
    });
}

// The quote line of the screen.
std::string quote_line(const std::string& screen) {
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Bid ") != std::string::npos) return line;
    return "";
}

TEST_F(PaneRun, StandardErrorNobodyReadsHoldsNeitherQuotesNorKeys) {
    // Every quote writes a "[state]" line: the pipe is full within a few
    // hundred of them.
    start_fake({"--tick-ms", "1"});
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The only reader, which never reads.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Never written to: it only asks whether a write would find room. How
    // many bytes fill the pipe depends on how the program's writes fall.
    const int probe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    start_program({.stderr_to = "2>" + fifo.string(), .env = "OSTRELIN_DEBUG=1"});
    ASSERT_TRUE(screen_shows("press c to connect")) << screen();
    keys("c");
    ASSERT_TRUE(screen_shows("Connected to dxtrade")) << screen();
    keys("Down");
    ASSERT_TRUE(screen_shows("Bid ")) << screen();
    ASSERT_TRUE(eventually([&] {
        pollfd room{probe, POLLOUT, 0};
        return ::poll(&room, 1, 0) == 0;
    })) << "the pipe never filled";

    std::set<std::string> quotes;
    EXPECT_TRUE(eventually([&] {
        quotes.insert(quote_line(screen()));
        return quotes.size() >= 4;
    })) << "quotes froze";
    keys("b");
    EXPECT_TRUE(screen_shows("Order Entry")) << screen();
    keys("Escape");
    ASSERT_TRUE(eventually([&] { return screen().find("Order Entry") == std::string::npos; }));
    keys("q");
    ASSERT_TRUE(exited()) << screen();
    EXPECT_EQ(exit_status(), "0\n");
    expect_terminal_given_back();
    ::close(probe);
    ::close(reader);
}

}  // namespace
