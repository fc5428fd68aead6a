// The kept-rows files: this user's own regular files only, a numbered file
// beside one that is refused, every such file replayed at the next start,
// a quit that never waits for a long replay, and rows that come back as the
// journal would have written them.

#include "journal/detail/kept_rows_file.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/detail/journal_row.hpp"
#include "journal/journal_fixture.hpp"

namespace ostrelin::tui {
namespace {

using ::testing::ElementsAre;
using namespace journal_test;

using KeptRows = JournalFixture;

// Another program's lock on a file, held while this lives.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY)) {
        EXPECT_GE(fd_, 0) << file;
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { ::close(fd_); }

private:
    int fd_;
};

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each way the kept-rows path can be something the journal must not write:
// nothing is written there, the row goes to orders-pending-1.jsonl (0600),
// the message names it and says why, and the next start writes it into
// orders.db. The user's own file of another mode is made 0600 and used.
TEST_F(KeptRows, ARefusedFileIsNeverWrittenTheRowsGoBesideIt) {
    const std::filesystem::path folder = path.parent_path();
    const std::filesystem::path notes = dir / "notes.txt";
    const std::filesystem::path numbered = folder / "orders-pending-1.jsonl";
    std::optional<FileLock> held;
    struct Case {
        const char* what;
        std::function<bool()> plant;
        // The end of "{kept} is ..."; empty when the file is used.
        std::string refusal;
    };
    const auto user_file = [&] {
        std::ofstream(notes) << "mine\n";
        std::filesystem::permissions(notes, std::filesystem::perms(0644));
    };
    const std::vector<Case> cases = {
        {"a symbolic link to a user file",
         [&] {
             user_file();
             std::filesystem::create_symlink(notes, kept);
             return true;
         },
         "a symbolic link"},
        {"a dangling symbolic link",
         [&] {
             std::filesystem::create_symlink(dir / "nowhere", kept);
             return true;
         },
         "a symbolic link"},
        {"a hard link to a user file",
         [&] {
             user_file();
             std::filesystem::create_hard_link(notes, kept);
             return true;
         },
         "a file with other hard links"},
        {"a FIFO", [&] { return ::mkfifo(kept.c_str(), 0600) == 0; }, "not a regular file"},
        {"a folder", [&] { return std::filesystem::create_directory(kept); }, "not a regular file"},
        {"another user's file",
         [&] {
             std::ofstream(kept) << "theirs\n";
             // Only root may give a file away; elsewhere the case is skipped.
             return ::chown(kept.c_str(), 4242, 4242) == 0;
         },
         "another user's file"},
        {"a file another program holds past the wait",
         [&] {
             std::ofstream(kept).flush();
             held.emplace(kept);
             return true;
         },
         "locked by another program"},
        {"this user's file of mode 0644",
         [&] {
             std::ofstream(kept) << kept_row_line(
                 journal_row("A0", order("O0", 1), "2020-01-02 03:04:05"));
             std::filesystem::permissions(kept, std::filesystem::perms(0644));
             return true;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        held.reset();
        std::filesystem::remove_all(dir / "share");
        std::filesystem::remove(notes);
        std::filesystem::create_directories(folder);
        if (!c.plant()) {
            std::printf("skipped: %s\n", c.what);
            continue;
        }
        const OrderLogger quit = quit_while_locked({order("O1", 1)});
        const bool refused = !c.refusal.empty();
        const std::string reason = refused
                                       ? "database is locked; " + kept.string() + " is " + c.refusal
                                       : "database is locked";
        EXPECT_THAT(quit.completion.summary(),
                    ElementsAre("1 journal rows were kept in " +
                                (refused ? numbered : kept).string() + ": " + reason));
        if (refused) {
            ASSERT_EQ(lines_of(numbered).size(), 1u);
            EXPECT_EQ(read_kept_row(lines_of(numbered)[0])->order_id, "O1");
            EXPECT_EQ(mode_of(numbered), 0600u);
            if (std::filesystem::exists(notes)) {
                EXPECT_EQ(read_text(notes), "mine\n");
                EXPECT_EQ(mode_of(notes), 0644u);
            }
            EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
        } else {
            EXPECT_EQ(mode_of(kept), 0600u);
            EXPECT_EQ(kept_lines().size(), 2u) << "the row after the one it held";
        }

        OrderLogger next = start();
        next.sender.send(log_message::Stop{});
        ASSERT_TRUE(next.completion.wait_finished(finish_limit));
        EXPECT_EQ(query(path, "SELECT count(*) FROM orders WHERE order_id = 'O1'")[0][0], "1");
        EXPECT_FALSE(std::filesystem::exists(numbered));
        if (refused && c.refusal != "locked by another program") {
            EXPECT_EQ(next.completion.take_note(),
                      "Kept journal rows were not written: " + kept.string() + " is " + c.refusal);
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(kept)))
                << "left as it was";
        }
    }
}

// A start writes orders-pending.jsonl and each orders-pending-{n}.jsonl, in
// that order, then removes them; other names are not its files.
TEST_F(KeptRows, EveryStartReplaysEachKeptFile) {
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::create_directories(folder);
    const auto plant = [&](const std::string& name, const std::string& id) {
        std::ofstream(folder / name)
            << kept_row_line(journal_row("A1", order(id, 1), "2020-01-02 03:04:05"));
    };
    plant("orders-pending-10.jsonl", "ten");
    plant("orders-pending-2.jsonl", "two");
    plant("orders-pending.jsonl", "main");
    plant("orders-pending-01.jsonl", "not-mine");
    plant("orders-pending-x.jsonl", "not-mine");
    journal({{"A1", {order("new", 1)}}});
    EXPECT_THAT(query(path, "SELECT order_id FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("main"), ElementsAre("two"), ElementsAre("ten"),
                            ElementsAre("new")));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".jsonl") left.push_back(entry.path().filename());
    }
    std::ranges::sort(left);
    EXPECT_THAT(left, ElementsAre("orders-pending-01.jsonl", "orders-pending-x.jsonl"));
}

// The quit during a long replay: the replay stops within 1,000 rows and
// writes nothing, its file keeps every row, and the rows sent meanwhile are
// appended to it.
TEST_F(KeptRows, AQuitDuringTheReplayKeepsTheFileAndTheNewRows) {
    constexpr std::size_t kRows = 50'000;
    std::filesystem::create_directories(path.parent_path());
    execute(path, "PRAGMA journal_mode=WAL;" + create_orders_table_sql());
    {
        // One line made, the others by its text with another order id.
        const std::string line =
            kept_row_line(journal_row("A0", order("K#", 1), "2020-01-02 03:04:05"));
        const std::size_t mark = line.find('#');
        std::ofstream out(kept);
        for (std::size_t i = 0; i < kRows; ++i) {
            out << line.substr(0, mark) << i << line.substr(mark + 1);
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // /proc/locks names a file by device and inode: "... 08:01:5678 0 EOF".
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    OrderLogger logger = start();
    for (const char* id : {"P1", "P2", "P3"}) {
        send_orders_to_logger(logger.sender, "A1", shared({order(id, 1)}));
    }
    // The replay holds the file's lock while it writes.
    ASSERT_TRUE(eventually(
        [&] {
            std::ifstream locks("/proc/locks");
            for (std::string line; std::getline(locks, line);) {
                if (line.find("FLOCK") != std::string::npos &&
                    line.find(inode) != std::string::npos)
                    return true;
            }
            return false;
        },
        finish_limit));
    logger.completion.give_up();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));

    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "0");
    const std::vector<std::string> lines = kept_lines();
    ASSERT_EQ(lines.size(), kRows + 3);
    EXPECT_EQ(read_kept_row(lines[kRows - 1])->order_id, "K" + std::to_string(kRows - 1));
    EXPECT_EQ(read_kept_row(lines[kRows])->order_id, "P1");
    EXPECT_EQ(read_kept_row(lines[kRows + 2])->order_id, "P3");
    EXPECT_THAT(
        logger.completion.summary(),
        ElementsAre("3 journal rows were kept in " + kept.string() + ": not written before quit"));
}

// A row that goes through the kept-rows file is stored exactly as the
// direct write stores it: infinite amounts, a NaN, texts that are not
// UTF-8, and the empty raw_json of such an order.
TEST_F(KeptRows, AReplayedRowIsTheRowTheDirectWriteStores) {
    Order o = order("O\xff", std::nullopt, "WORK\xc3");
    o.instrument = "AAPL";
    o.quantity = std::numeric_limits<double>::infinity();
    o.limitPrice = -std::numeric_limits<double>::infinity();
    o.averagePrice = std::nan("");
    o.filledQuantity = -0.0;
    o.finalStatus = false;
    const std::string columns =
        "SELECT typeof(account_id), hex(account_id), typeof(order_id), hex(order_id), "
        "version, typeof(status), hex(status), instrument, final_status, typeof(quantity), "
        "quantity, limit_price, typeof(average_price), hex(filled_quantity), raw_json "
        "FROM orders";

    journal({{"A\x80", {o}}});
    const auto direct = query(path, columns);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0][9], "real");
    EXPECT_EQ(direct[0][14], "") << "no raw_json for text that is not UTF-8";

    std::filesystem::remove_all(dir / "share");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(kept) << kept_row_line(journal_row("A\x80", o, "2020-01-02 03:04:05"));
    journal({});
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(query(path, columns), direct);
}

// Lines across the reads' 64 KiB blocks come whole, a last line without its
// end too, and the reading stops when asked.
TEST(KeptRowsFile, ReadsEveryLineWhole) {
    std::string pattern = ::testing::TempDir() + "kept-lines-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "orders-pending.jsonl";
    std::vector<std::string> written;
    for (const std::size_t size : {65'535u, 0u, 1u, 65'536u, 200'000u, 3u}) {
        written.emplace_back(size, static_cast<char>('a' + written.size()));
    }
    {
        std::ofstream out(file);
        for (std::size_t i = 0; i < written.size(); ++i) {
            out << written[i] << (i + 1 < written.size() ? "\n" : "");
        }
    }
    auto opened = KeptRowsFile::open(file, KeptRowsFile::Create::No, std::chrono::milliseconds(0));
    ASSERT_TRUE(opened) << opened.error().message();
    std::vector<std::string> read;
    ASSERT_FALSE(opened->read_lines([&](std::string_view line) {
        read.emplace_back(line);
        return true;
    }));
    EXPECT_EQ(read, written);
    read.clear();
    ASSERT_FALSE(opened->read_lines([&](std::string_view line) {
        read.emplace_back(line);
        return read.size() < 2;
    }));
    EXPECT_EQ(read.size(), 2u);
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace ostrelin::tui
