// The real program at quit and at d: the orders placed just before reach the
// journal even when the server pushes their updates well after the replies,
// an update that never comes is named, standard error on a pipe nobody reads
// never holds the quit, and a second quit signal ends the quit at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal_schema.hpp"
#include "pane_run.hpp"

namespace {

using e2e::eventually;
using e2e::Pane;
using e2e::PaneRun;
using e2e::read_file;
using e2e::side_by_side;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUnjournaled =
    " were placed but their updates had not arrived — not journaled; check them at the broker\n";

fs::path journal_folder(const Pane& pane) { return pane.dir_ / "home/.local/share/ostrelin"; }

// Connects, selects the first position and places `count` orders by
// hotkey with `then` typed right behind them, so it acts the moment the
// last reply is in.
void place_orders_then(Pane& pane, int count, const std::string& then) {
    ASSERT_TRUE(pane.screen_shows("press c to connect")) << pane.screen();
    pane.keys("c");
    ASSERT_TRUE(pane.screen_shows("Connected to dxtrade")) << pane.screen();
    pane.keys("Down");
    ASSERT_TRUE(pane.screen_shows("Ask ")) << pane.screen();
    std::string keys;
    for (int i = 0; i < count; ++i) keys += "'!' ";
    pane.keys(keys + then);
}

struct LateUpdates {
    const char* name;
    const char* push_ms;
    int orders;
    // d first, then q.
    bool disconnect = false;
};

TEST_F(PaneRun, OrdersPlacedJustBeforeTheEndReachTheJournal) {
    const LateUpdates cases[] = {
        {"pushed 250 ms after the reply", "250", 1},
        {"pushed 400 ms after", "400", 1},
        {"pushed 1000 ms after", "1000", 1},
        {"three orders, each pushed 300 ms after", "300", 3},
        {"d, pushed 1500 ms after", "1500", 1, true},
    };
    side_by_side(std::size(cases), [&](Pane& pane, std::size_t i) {
        const LateUpdates& c = cases[i];
        SCOPED_TRACE(c.name);
        pane.start_fake({"--order-push-ms", c.push_ms, "--order-id-in-reply"});
        pane.start_program({.stderr_to = "2>" + (pane.dir_ / "stderr.log").string()});
        place_orders_then(pane, c.orders, c.disconnect ? "d" : "q");
        if (c.disconnect) {
            EXPECT_TRUE(pane.screen_shows("Disconnecting — waiting for 1 order updates"))
                << pane.screen();
            EXPECT_TRUE(pane.screen_shows(" Disconnected ")) << pane.screen();
            pane.keys("q");
        }
        ASSERT_TRUE(pane.exited()) << pane.screen();
        EXPECT_EQ(pane.exit_status(), "0\n");
        for (int n = 0; n < c.orders; ++n)
            EXPECT_EQ(pane.journal_rows("ORD-" + std::to_string(100 + n)), 1) << n;
        EXPECT_THAT(pane.stderr_file(), Not(HasSubstr("not journaled")));
    });
}

TEST_F(PaneRun, AnOrderWhoseUpdateNeverComesIsNamedAfterQuit) {
    start_fake({"--order-push-ms", "600000", "--order-id-in-reply"});
    start_program({.stderr_to = "2>" + (dir_ / "stderr.log").string()});
    place_orders_then(*this, 1, "q");
    const auto quit = Clock::now();
    ASSERT_TRUE(exited()) << screen();
    // The wait for the update (3 s), the journal, standard error and the
    // threads each have their bound.
    EXPECT_LT(Clock::now() - quit, 10s);
    EXPECT_EQ(exit_status(), "0\n");
    EXPECT_THAT(stderr_file(), HasSubstr("\nOrders ORD-100" + std::string(kUnjournaled)));
    EXPECT_EQ(journal_rows("ORD-100"), 0);
}

// Whole lines only: each one begins as a line of the program begins.
bool whole_line(const std::string& line) {
    static const std::regex begins(
        R"(^((\[[0-9: .-]+\] )?\[[a-z]+\] |ostrelin-tui: [0-9]+ earlier lines of standard error were dropped$|[0-9]+ journal rows were kept in |Orders ))");
    return std::regex_search(line, begins);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reads what the pipe holds; with `to_end`, until its last writer has gone.
std::string drain(int fd, bool to_end) {
    std::string out;
    char buffer[65536];
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, to_end ? 60000 : 0) <= 0) return out;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Standard error on a pipe that is full and that nobody reads while rows are
// kept at quit (a journal that cannot open): the quit ends within its bound,
// and a reader that comes back gets whole lines, the summary among them.
TEST_F(PaneRun, StandardErrorNobodyReadsNeverHoldsTheQuit) {
    side_by_side(2, [&](Pane& pane, std::size_t i) {
        const bool reader_comes_back = i == 1;
        SCOPED_TRACE(reader_comes_back ? "the reader comes back at q" : "nobody reads");
        pane.start_fake({"--tick-ms", "1"});
        fs::create_directories(journal_folder(pane) / "orders.db");
        const fs::path fifo = pane.dir_ / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int probe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        // Every quote writes a "[state]" line.
        pane.start_program({.stderr_to = "2>" + fifo.string(), .env = "OSTRELIN_DEBUG=1"});
        ASSERT_TRUE(pane.screen_shows("press c to connect")) << pane.screen();
        pane.keys("c");
        ASSERT_TRUE(pane.screen_shows("JOURNAL OFF")) << pane.screen();
        // An order's update is a row the journal must keep.
        pane.keys("Down");
        ASSERT_TRUE(pane.screen_shows("Ask ")) << pane.screen();
        pane.keys("'!'");
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        ASSERT_TRUE(eventually([&] {
            pollfd room{probe, POLLOUT, 0};
            return ::poll(&room, 1, 0) == 0;
        })) << "the pipe never filled";
        // Its last page may still take a short line: filled up to the byte,
        // no write whatever its size finds room. Blank lines, so the lines
        // that reach a reader stay lines.
        if (!reader_comes_back)
            while (::write(probe, "\n", 1) == 1) {}
        ::close(probe);

        const auto quit = Clock::now();
        pane.keys("q");
        std::string read;
        std::jthread comes_back;
        if (reader_comes_back) comes_back = std::jthread([&] { read = drain(reader, true); });
        ASSERT_TRUE(pane.exited()) << pane.screen();
        EXPECT_LT(Clock::now() - quit, 10s);
        EXPECT_EQ(pane.exit_status(), "0\n");
        pane.expect_terminal_given_back();
        if (comes_back.joinable()) comes_back.join();
        ::close(reader);

        if (reader_comes_back) {
            const std::vector<std::string> lines = lines_of(read);
            for (const std::string& line : lines) EXPECT_TRUE(whole_line(line)) << line;
            const std::regex summary(
                R"(^[0-9]+ journal rows were kept in .*orders-pending\.jsonl: .+$)");
            EXPECT_EQ(
                std::ranges::count_if(
                    lines, [&](const std::string& l) { return std::regex_match(l, summary); }),
                1)
                << read.substr(read.size() - std::min<std::size_t>(read.size(), 2000));
        }
    });
}

// Another program's write transaction on the journal, held while it lives:
// the quit would wait for it (3 s), then keep the rows (3 s more).
struct HeldJournal {
    sqlite3* db = nullptr;
    explicit HeldJournal(const fs::path& folder) {
        fs::create_directories(folder);
        const std::string path = (folder / "orders.db").string();
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return;
        const std::string schema =
            "PRAGMA journal_mode=WAL;" + ostrelin::tui::create_orders_table_sql();
        sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    }
    ~HeldJournal() { sqlite3_close_v2(db); }
    HeldJournal(const HeldJournal&) = delete;
    HeldJournal& operator=(const HeldJournal&) = delete;
};

TEST_F(PaneRun, ASecondQuitSignalEndsTheQuitAtOnce) {
    const struct {
        const char* name;
        int first;  // 0: q
        int second;
    } cases[] = {
        {"TERM, then TERM", SIGTERM, SIGTERM},
        {"TERM, then INT", SIGTERM, SIGINT},
        {"q, then HUP", 0, SIGHUP},
    };
    side_by_side(std::size(cases), [&](Pane& pane, std::size_t i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const HeldJournal held(journal_folder(pane));
        pane.start_fake();
        const fs::path debug_log = pane.dir_ / "debug.log";
        pane.start_program({.stderr_to = "2>" + (pane.dir_ / "stderr.log").string(),
                            .args = "--debug-log " + debug_log.string()});
        pane.connect_and_order();
        ASSERT_TRUE(pane.screen_shows("Orders (4)")) << pane.screen();
        if (c.first == 0) {
            pane.keys("q");
        } else {
            ASSERT_EQ(::kill(pane.program_pid(), c.first), 0);
        }
        ASSERT_TRUE(eventually([&] {
            return read_file(debug_log).find("disconnecting\n") != std::string::npos;
        })) << "the quit never began";
        const auto second = Clock::now();
        ASSERT_EQ(::kill(pane.program_pid(), c.second), 0);
        ASSERT_TRUE(pane.exited()) << pane.screen();
        EXPECT_LT(Clock::now() - second, 2500ms) << "the quit's waits were sat out";
        EXPECT_EQ(pane.exit_status(), std::to_string(128 + c.second) + "\n");
        pane.expect_terminal_given_back();
        EXPECT_THAT(pane.stderr_file(), Not(HasSubstr("journal rows were kept")));
    });
}

}  // namespace
