/*
 * Tests of the order journal, run through the fixture's logger: batches of orders go down a
 * channel to a thread that writes one row each into orders.db, a SQLite database in WAL mode. They
 * cover how columns are filled, when a row replaces another or is skipped, failures limited to one
 * batch, how Stop and a closed channel end the thread, databases that cannot be opened, are
 * corrupt or are locked by another process, and the kept-rows file that holds rows not yet written
 * and is replayed by the next start. Health is read from the completion handle: first_error,
 * recording, summary, take_note, take_error and take_resumed.
 */
#include "journal/order_journal.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/detail/journal_health.hpp"
#include "journal/detail/journal_row.hpp"
#include "journal/journal_fixture.hpp"
#include "journal/journal_schema.hpp"
#include "journal/order_json.hpp"

namespace ostrelin::tui {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;
using namespace ostrelin::tui::journal_test;
using ostrelin::testing::eventually;

using OrderJournal = JournalFixture;

// Each column is checked against one full order, with NULL where the order lacks a value. The
// account_id column comes from the batch ("A1"), while the order's own account shows only inside
// raw_json.
TEST_F(OrderJournal, OneRowPerOrderWithItsColumns) {
    Order full = order("O1", 7, "FILLED");
    full.account = "OWN-ACCOUNT";
    full.orderChainId = "CH1";
    full.instrument = "AAPL";
    full.side = "BUY";
    full.type = "LIMIT";
    full.finalStatus = true;
    full.quantity = 100.0;
    full.limitPrice = 189.5;
    full.averagePrice = 189.25;
    full.filledQuantity = 100.0;
    full.tif = "DAY";
    full.timeInForce = "GTC";
    full.issueTime = "2026-03-04T09:05:07Z";
    full.transactionTime = "2026-03-04T09:05:08Z";
    Order not_final = order("O2", 1);
    not_final.finalStatus = false;

    // Three batches: two orders for A1, one order with an empty account id, and an empty batch;
    // three rows in all show that the empty batch writes nothing.
    journal({{"A1", {full, not_final}}, {"", {order("O3", 1)}}, {"A1", {}}});

    const auto rows =
        query(path,
              "SELECT account_id, order_id, order_chain_id, version, instrument, side, "
              "order_type, status, final_status, quantity, limit_price, average_price, "
              "filled_quantity, tif, issue_time, transaction_time, raw_json, "
              "typeof(version), typeof(quantity), logged_at IS NOT NULL "
              "FROM orders ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    // Values come back in the SELECT's order: final_status true is stored as 1, quantity is a real
    // and reads back as "100.0", and logged_at is set by the journal itself.
    EXPECT_THAT(rows[0],
                ElementsAre("A1", "O1", "CH1", "7", "AAPL", "BUY", "LIMIT", "FILLED", "1", "100.0",
                            "189.5", "189.25", "100.0", "DAY", "2026-03-04T09:05:07Z",
                            "2026-03-04T09:05:08Z", order_raw_json(full), "integer", "real", "1"));
    // finalStatus false is stored as 0, while the helper's order O3 leaves it unset, so its
    // final_status, quantity and tif read back as NULL.
    EXPECT_EQ(rows[1][8], "0");
    EXPECT_EQ(rows[2][0], "") << "an update without account id stores empty text, not NULL";
    EXPECT_EQ(rows[2][8], std::nullopt);
    EXPECT_EQ(rows[2][9], std::nullopt);
    EXPECT_EQ(rows[2][13], std::nullopt);
    EXPECT_NE(rows[0][16]->find(R"("account":"OWN-ACCOUNT")"), std::string::npos);
    EXPECT_NE(rows[0][16]->find(R"("timeInForce":"GTC")"), std::string::npos);

    EXPECT_THAT(query(path, "PRAGMA journal_mode"), ElementsAre(ElementsAre("wal")));
}

// A changed row of the same order and version replaces its row; an update
// that repeats the newest row of its order is not journaled again; rows
// without an order id are always added.
TEST_F(OrderJournal, SameOrderVersionReplacesItsRowARepeatIsNotJournaledAgain) {
    // Traced: O1 v1 and O1 v2 take ids 1 and 2; the second batch repeats O1 v2, the newest row of
    // O1, so it adds nothing; O1 v1 CANCELED shares order and version with row 1 but differs, so
    // row 1 is gone and its replacement takes id 3; each order without an id is added, even when
    // it equals the row before it, giving ids 4 to 6.
    journal({{"A1", {order("O1", 1, "WORKING"), order("O1", 2, "WORKING")}},
             {"A1", {order("O1", 2, "WORKING")}},
             {"A1", {order("O1", 1, "CANCELED"), order(std::nullopt, 1)}},
             {"A1", {order(std::nullopt, 1), order(std::nullopt, std::nullopt)}}});
    EXPECT_THAT(
        query(path, "SELECT id, order_id, version, status FROM orders ORDER BY id"),
        ElementsAre(ElementsAre("2", "O1", "2", "WORKING"), ElementsAre("3", "O1", "1", "CANCELED"),
                    ElementsAre("4", std::nullopt, "1", "WORKING"),
                    ElementsAre("5", std::nullopt, "1", "WORKING"),
                    ElementsAre("6", std::nullopt, std::nullopt, "WORKING")));
}

// The trigger aborts the insert of O3: O1 and O2 stay written, O4 after it in the same batch is
// dropped, and the next batch's O5 is written as usual.
TEST_F(OrderJournal, FailedInsertDropsTheRestOfItsBatchOnly) {
    std::filesystem::create_directories(path.parent_path());
    execute(path, create_orders_table_sql());
    execute(path,
            "CREATE TRIGGER refuse_o3 BEFORE INSERT ON orders WHEN NEW.order_id = 'O3' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    journal({{"A1", {order("O1", 1), order("O2", 1), order("O3", 1), order("O4", 1)}},
             {"A1", {order("O5", 1)}}});
    EXPECT_THAT(query(path, "SELECT order_id FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("O1"), ElementsAre("O2"), ElementsAre("O5")));
}

// The rows in the journal so far; none while it cannot be read yet.
std::size_t rows_written(const std::filesystem::path& db_path) {
    // Returns 0 whenever the count cannot be read: the file missing, or the table not made yet so
    // the prepare fails. Polling loops therefore just wait through the journal's start.
    sqlite3* db = nullptr;
    std::size_t rows = 0;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM orders", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = static_cast<std::size_t>(sqlite3_column_int64(stmt, 0));
        // Both calls run on every path; SQLite accepts a null statement or handle here and does
        // nothing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// Written, a busy day leaves nothing in the journal's page cache: kept, its
// pages (up to SQLite's 2 MiB) would stay for the connection's life.
TEST_F(OrderJournal, ABurstOfRowsLeavesNoPagesCachedOnceWritten) {
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({order("O0", 1)}));
    ASSERT_TRUE(eventually([&] { return rows_written(path) == 1; }, finish_limit));
    // The baseline is taken after the first row is written, so the connection and its schema are
    // already counted; afterwards memory must fall back to within 256 KiB of it.
    const sqlite3_int64 idle = sqlite3_memory_used();
    std::vector<Order> day;
    // 5,000 rows in one batch, enough to fill the page cache the test expects to be released once
    // the rows are in.
    for (int i = 1; i <= 5000; ++i) {
        Order o = order("O" + std::to_string(i), 1, "FILLED");
        o.instrument = "AAPL";
        o.transactionTime = "2026-03-04T09:05:08Z";
        day.push_back(std::move(o));
    }
    send_orders_to_logger(logger.sender, "A1", shared(std::move(day)));
    ASSERT_TRUE(eventually([&] { return rows_written(path) == 5001; }, finish_limit));
    EXPECT_TRUE(eventually([&] { return sqlite3_memory_used() < idle + 256 * 1024; }))
        << sqlite3_memory_used() - idle << " bytes more than before the burst";
    logger.sender.send(log_message::Stop{});
    EXPECT_TRUE(logger.completion.wait_finished(finish_limit));
}

// The Stop is queued between O1 and O2: O1 is written, and O2, sent after the Stop, never reaches
// the database even though the thread is still running when it is sent.
TEST_F(OrderJournal, StopEndsAfterWhatWasQueuedBeforeIt) {
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
    ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
    send_orders_to_logger(logger.sender, "A1", shared({order("O2", 1)}));
    // Resetting the sender closes the channel, so the thread has nothing left to wait for once it
    // has stopped.
    logger.sender.reset();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_THAT(query(path, "SELECT order_id FROM orders"), ElementsAre(ElementsAre("O1")));
}

// No Stop is sent here: closing the channel alone ends the thread, but only after both queued
// batches are written.
TEST_F(OrderJournal, ClosedChannelIsDrainedBeforeTheThreadEnds) {
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
    send_orders_to_logger(logger.sender, "A1", shared({order("O2", 1)}));
    logger.sender.reset();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "2");
}

// With nowhere to write, not even the kept-rows file, the rows are lost and
// the journal says how many.
TEST_F(OrderJournal, AJournalThatCannotOpenKeepsReadingAndCountsWhatIsLost) {
    // A regular file named share stands where the journal's folders must be made, so creating them
    // fails with "Not a directory", and the kept-rows file, beneath the same folder, cannot be
    // made either.
    std::ofstream(dir / "share") << "a file where a folder should be";
    OrderLogger logger = start();
    const std::string cause = "Not a directory (" + path.string() + ")";
    EXPECT_EQ(first_error(logger), cause);
    // With no database open the logger is not recording, yet it keeps reading the channel so that
    // the sender is not blocked.
    EXPECT_FALSE(logger.completion.recording());
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1), order("O2", 1)}));
    ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Both orders of the one batch are counted: "2 journal rows were lost", followed by the open's
    // cause and the kept-rows file's own failure.
    const std::string lost = "2 journal rows were lost: " + cause + ", and " + kept.string() +
                             " cannot be written: Not a directory";
    EXPECT_THAT(logger.completion.summary(), ElementsAre(lost));
    EXPECT_EQ(logger.completion.take_note(), lost);
    EXPECT_EQ(logger.completion.take_error(), std::nullopt) << "handed out once";
}

// First half: 4,096 bytes of 'x' are not a SQLite file, so the open fails and the row goes to the
// kept-rows file. Second half: a trigger refuses one row, which is reported as an error while the
// logger keeps recording.
TEST_F(OrderJournal, ACorruptFileKeepsItsRowsAFailedRowIsReported) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << std::string(4096, 'x');
    OrderLogger corrupt = start();
    const std::string cause = "file is not a database (" + path.string() + ")";
    EXPECT_EQ(first_error(corrupt), cause);
    send_orders_to_logger(corrupt.sender, "A1", shared({order("O1", 1)}));
    corrupt.sender.send(log_message::Stop{});
    ASSERT_TRUE(corrupt.completion.wait_finished(finish_limit));
    EXPECT_THAT(corrupt.completion.summary(),
                ElementsAre("1 journal rows were kept in " + kept.string() + ": " + cause));
    ASSERT_EQ(kept_lines().size(), 1u);
    EXPECT_EQ(read_kept_row(kept_lines()[0])->order_id, "O1");

    // Both the corrupt database and its kept-rows file are removed, so the second logger starts on
    // a valid table with nothing to replay.
    std::filesystem::remove(path);
    std::filesystem::remove(kept);
    execute(path, create_orders_table_sql());
    execute(path,
            "CREATE TRIGGER refuse_o2 BEFORE INSERT ON orders WHEN NEW.order_id = 'O2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    OrderLogger refused = start();
    send_orders_to_logger(refused.sender, "A1", shared({order("O1", 1), order("O2", 1)}));
    EXPECT_EQ(first_error(refused), "refused");
    send_orders_to_logger(refused.sender, "A1", shared({order("O3", 1)}));
    refused.sender.send(log_message::Stop{});
    ASSERT_TRUE(refused.completion.wait_finished(finish_limit));
    EXPECT_TRUE(refused.completion.recording()) << "the next batch was written";
    // Two rows: O1 from the refused batch, written before O2 failed, and O3 from the next batch;
    // nothing was kept or lost, so the summary stays empty.
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "2");
    EXPECT_THAT(refused.completion.summary(), ElementsAre());
}

// Another process holding the write lock longer than one busy wait: the
// rows wait and go in afterwards, in order, and the recording resumes.
TEST_F(OrderJournal, ALockedDatabaseKeepsEveryRowInOrder) {
    // The fixture's lock holds the database's write lock from this process while the logger starts
    // and is sent 20 batches.
    DatabaseLock lock;
    hold_database(lock);
    OrderLogger logger = start();
    for (int i = 0; i < 20; ++i) {
        send_orders_to_logger(logger.sender, "A1", shared({order("O" + std::to_string(i), 1)}));
    }
    // The write's error reads "database is locked" with no path, unlike a failed open, which names
    // the file.
    EXPECT_EQ(first_error(logger), "database is locked");
    EXPECT_FALSE(logger.completion.recording());
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "0");
    // "late" is queued before the lock goes and must still come after all 20 waiting rows.
    send_orders_to_logger(logger.sender, "A1", shared({order("late", 1)}));
    lock.release();
    EXPECT_TRUE(eventually([&] { return logger.completion.recording(); }, finish_limit));
    ASSERT_TRUE(logger.sender.send(log_message::Stop{}));

    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    const auto rows = query(path, "SELECT order_id FROM orders ORDER BY id");
    ASSERT_EQ(rows.size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)][0], "O" + std::to_string(i));
    EXPECT_EQ(rows[20][0], "late");
    // Once writing has resumed no error is left to hand out, and nothing went to the kept-rows
    // file because nothing was given up.
    EXPECT_EQ(logger.completion.take_error(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// A database locked past the busy wait as the journal first opens it, with
// no table yet: the open is tried again as a write is, the rows wait in
// order, and the first write clears the warning.
TEST_F(OrderJournal, AJournalThatOpenedUnderALockRecovers) {
    // Here the lock is already held as the journal first opens the database, so the open itself
    // fails and its error names the path.
    DatabaseLock lock;
    hold_database(lock, "");
    OrderLogger logger = start();
    EXPECT_EQ(first_error(logger), "database is locked (" + path.string() + ")");
    EXPECT_FALSE(logger.completion.recording());
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
    send_orders_to_logger(logger.sender, "A1", shared({order("O2", 1)}));
    lock.release();
    EXPECT_TRUE(eventually([&] { return logger.completion.recording(); }, finish_limit));
    // take_resumed reports the return to recording after the first successful write.
    EXPECT_TRUE(logger.completion.take_resumed());
    logger.sender.send(log_message::Stop{});
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_THAT(query(path, "SELECT order_id FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("O1"), ElementsAre("O2")));
    EXPECT_THAT(logger.completion.summary(), ElementsAre());
}

// The quit stops waiting for a database held with BEGIN IMMEDIATE: the rows
// go to the kept-rows file and reach orders.db at the next start, with the
// time they first arrived, and a row already there is not doubled.
TEST_F(OrderJournal, RowsUnwrittenAtQuitAreWrittenByTheNextStart) {
    // Three rows wait behind the lock: O1 and O2, and one with no order id, no version and an
    // empty account. give_up then ends the finish without waiting for the lock, so all three go to
    // the kept-rows file.
    DatabaseLock lock;
    hold_database(lock);
    OrderLogger quitting = start();
    send_orders_to_logger(quitting.sender, "A1", shared({order("O1", 1), order("O2", 1)}));
    send_orders_to_logger(quitting.sender, "", shared({order(std::nullopt, std::nullopt)}));
    ASSERT_TRUE(quitting.sender.send(log_message::Stop{}));
    EXPECT_EQ(first_error(quitting), "database is locked");
    quitting.completion.give_up();
    ASSERT_TRUE(quitting.completion.wait_finished(finish_limit));
    EXPECT_THAT(quitting.completion.summary(), ElementsAre("3 journal rows were kept in " +
                                                           kept.string() + ": database is locked"));

    const std::vector<std::string> lines = kept_lines();
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> logged_at;
    for (const std::string& line : lines) {
        const auto row = read_kept_row(line);
        ASSERT_TRUE(row) << line;
        // Each kept row carries the time it first arrived, in SQLite's "YYYY-MM-DD HH:MM:SS" form,
        // and the replay stores that time instead of its own.
        EXPECT_TRUE(
            std::regex_match(row->logged_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
            << row->logged_at;
        logged_at.push_back(row->logged_at);
    }
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // The kept-rows file is made readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // With the lock gone, O1 version 1 is inserted directly before the next start replays the
    // file.
    lock.release();
    // A row the database already has, in the version the file holds.
    execute(path,
            "INSERT INTO orders (account_id, order_id, version, status) "
            "VALUES ('A1', 'O1', 1, 'WORKING');");
    // This start replays the kept rows before writing O3. The replayed O1 shares order and version
    // with the row inserted above, so it takes that row's place instead of adding a second one,
    // and the file is removed once the replay is done.
    journal({{"A1", {order("O3", 1)}}});
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_THAT(
        query(path, "SELECT order_id, logged_at FROM orders ORDER BY id"),
        ElementsAre(ElementsAre("O1", logged_at[0]), ElementsAre("O2", logged_at[1]),
                    ElementsAre(std::nullopt, logged_at[2]), ElementsAre("O3", ::testing::_)));
    // The row without an order id keeps its empty account as empty text, not NULL, after the round
    // trip through the file.
    EXPECT_EQ(query(path, "SELECT account_id FROM orders WHERE order_id IS NULL")[0][0], "");
}

// A start that cannot write keeps the file as it is and appends to it, on a
// line of its own after a line a crash cut short.
TEST_F(OrderJournal, AStartThatCannotWriteAppendsToTheKeptRows) {
    // The file holds one whole line and then a torn one without a newline; the locked start must
    // append after both.
    DatabaseLock lock;
    hold_database(lock);
    const std::string earlier =
        kept_row_line(journal_row("A0", order("O0", 1), "2020-01-02 03:04:05"));
    const std::string torn = R"({"logged_at":"2020-)";
    std::ofstream(kept) << earlier << torn;
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
    logger.sender.send(log_message::Stop{});
    EXPECT_EQ(first_error(logger), "database is locked");
    logger.completion.give_up();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    const std::vector<std::string> lines = kept_lines();
    ASSERT_EQ(lines.size(), 3u);
    // lines[0] plus a newline equals the written line, so kept_row_line ends its line itself; the
    // torn line stays alone and O1 starts a line of its own.
    EXPECT_EQ(lines[0] + "\n", earlier);
    EXPECT_EQ(lines[1], torn);
    ASSERT_TRUE(read_kept_row(lines[2]));
    EXPECT_EQ(read_kept_row(lines[2])->order_id, "O1");
}

// After a Stop the database is tried `retry_after_stop` long; then the rows
// are kept without a quit asking for it.
TEST_F(OrderJournal, RowsStillLockedOutAfterStopAreKept) {
    // retry_after_stop is shortened to 200 ms; with the lock never released and no give_up, the
    // rows still go to the kept-rows file and the thread finishes.
    DatabaseLock lock;
    hold_database(lock);
    timing.retry_after_stop = 200ms;
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
    logger.sender.send(log_message::Stop{});
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_EQ(logger.completion.take_note(),
              "1 journal rows were kept in " + kept.string() + ": database is locked");
    EXPECT_EQ(kept_lines().size(), 1u);
}

// Rows the bounded queue cannot hold while the database is locked go to the
// file at once, oldest first; the rest are written once the lock goes.
TEST_F(OrderJournal, RowsBeyondTheBoundGoToTheKeptRowsFile) {
    // run_order_logger runs on a thread of the test's own with 2 as its last argument, so of three
    // rows waiting behind the lock the oldest, O1, goes to the file at once while O2 and O3 wait
    // for the database.
    DatabaseLock lock;
    hold_database(lock);
    auto [sender, receiver] = make_channel<OrderLogMessage>();
    JournalHealth health;
    std::atomic<bool> give_up{false};
    // The lambda captures health, give_up and timing by reference; the join before the checks
    // keeps them alive for as long as the thread runs.
    std::thread thread([&, messages = std::move(receiver)]() mutable {
        (void)run_order_logger(path, messages, health, give_up, timing, 2);
    });
    for (const char* id : {"O1", "O2", "O3"})
        send_orders_to_logger(sender, "A1", shared({order(id, 1)}));
    std::optional<std::string> note;
    // The note is stored inside the polling lambda because take_note hands it out only once, and
    // the check below needs it.
    EXPECT_TRUE(eventually([&] { return (note = health.take_note()).has_value(); }, finish_limit));
    EXPECT_TRUE(note && note->starts_with("1 journal rows were kept in " + kept.string()))
        << note.value_or("");
    lock.release();
    sender.send(log_message::Stop{});
    thread.join();
    EXPECT_THAT(query(path, "SELECT order_id FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("O2"), ElementsAre("O3")));
    ASSERT_EQ(kept_lines().size(), 1u);
    EXPECT_EQ(read_kept_row(kept_lines()[0])->order_id, "O1");
}

// Lines cut short by a crash are skipped and said; a kept file another
// program holds is left to it.
TEST_F(OrderJournal, KeptRowsFileEdgeCases) {
    // One complete line followed by a line cut short, as a crash mid-write would leave it.
    std::filesystem::create_directories(path.parent_path());
    const std::string line =
        kept_row_line(journal_row("A1", order("O1", 1), "2020-01-02 03:04:05"));
    std::ofstream(kept) << line << R"({"logged_at":"2020-)";

    // An exclusive flock from another descriptor makes the file look held by another program: the
    // journal leaves it, writes none of its rows and does not remove it.
    const int holder = ::open(kept.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    journal({});
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "0");
    EXPECT_TRUE(std::filesystem::exists(kept));
    ::close(holder);

    // With the lock gone, the next start replays O1 with its stored time, skips the torn line,
    // says so in a note, and removes the file.
    OrderLogger logger = start();
    logger.sender.send(log_message::Stop{});
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_EQ(logger.completion.take_note(),
              "1 unreadable lines of " + kept.string() + " were skipped");
    EXPECT_THAT(query(path, "SELECT order_id, logged_at FROM orders"),
                ElementsAre(ElementsAre("O1", "2020-01-02 03:04:05")));
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Whatever the umask, the folders made are 0700 and the database 0600.
TEST_F(OrderJournal, NewFilesAndFoldersAreTheUsersAlone) {
    // A umask of 0 masks nothing, so 0700 and 0600 must come from the journal's own modes; the old
    // umask is restored at once.
    const mode_t saved = ::umask(0);
    journal({{"A1", {order("O1", 1)}}});
    ::umask(saved);
    const auto mode = [](const std::filesystem::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(path.parent_path()), 0700u);
    EXPECT_EQ(mode(dir / "share"), 0700u);
}

TEST_F(OrderJournal, ThreadIsNamedOrderLogger) {
    // The thread names itself after it starts, so each task's comm under /proc/self/task is read
    // until "order-logger" shows.
    OrderLogger logger = start();
    // The name is set by the thread itself; look until it shows.
    EXPECT_TRUE(eventually(
        [] {
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::string name;
                std::getline(std::ifstream(task.path() / "comm"), name);
                if (name == "order-logger") return true;
            }
            return false;
        },
        finish_limit));
    logger.sender.send(log_message::Stop{});
    EXPECT_TRUE(logger.completion.wait_finished(finish_limit));
}

// The sqlite3 command-line tool, run as its own process, must find the same values; the test needs
// that tool on the PATH.
TEST_F(OrderJournal, RowsReadBackWithTheSqliteCommandLine) {
    Order o = order("O1", 2);
    o.tif = "DAY";
    journal({{"A1", {o}}});
    const std::string command = "sqlite3 -separator '|' '" + path.string() +
                                "' \"SELECT account_id, order_id, version, tif FROM orders\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // A pclose status of 0 means the tool exited without error; its output is one line with '|'
    // between the columns.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "A1|O1|2|DAY\n");
}

// HOME is saved first so it can be set back after the cases: a set HOME, no HOME, and a HOME that
// is not valid UTF-8, the last two falling back to the current folder.
TEST(OrderJournalPath, FollowsHome) {
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> home =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("HOME", "/home/trader", 1);
    EXPECT_EQ(order_journal_path(), "/home/trader/.local/share/ostrelin/orders.db");
    unsetenv("HOME");
    EXPECT_EQ(order_journal_path(), "./.local/share/ostrelin/orders.db");
    setenv("HOME", "/home/\xff", 1);
    EXPECT_EQ(order_journal_path(), "./.local/share/ostrelin/orders.db");
    if (home) setenv("HOME", home->c_str(), 1);
}

}  // namespace
}  // namespace ostrelin::tui
