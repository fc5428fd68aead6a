#pragma once
// The journal's test fixture: a temporary folder for orders.db and its
// kept-rows files, a journal thread to feed, and SQLite read directly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "journal/journal_schema.hpp"
#include "journal/order_journal.hpp"
#include "support/eventually.hpp"

namespace ostrelin::tui::journal_test {

using namespace std::chrono_literals;
using Row = std::vector<std::optional<std::string>>;

inline constexpr auto finish_limit = 30s;  // generous: the machine may be loaded

using ostrelin::testing::eventually;

// The first error the journal reports, waited for.
inline std::optional<std::string> first_error(const OrderLogger& logger) {
    std::optional<std::string> error;
    eventually([&] { return (error = logger.completion.take_error()).has_value(); }, finish_limit);
    return error;
}

inline Order order(std::optional<std::string> id, std::optional<std::int64_t> version,
                   std::string status = "WORKING") {
    Order o;
    o.orderId = std::move(id);
    o.version = version;
    o.status = std::move(status);
    return o;
}

// The orders as the journal is sent them, each one shared.
inline std::vector<SharedOrder> shared(std::vector<Order> orders) {
    std::vector<SharedOrder> out;
    for (Order& o : orders) out.push_back(std::make_shared<const Order>(std::move(o)));
    return out;
}

// One batch as a test writes it, the orders by value.
struct OrderBatch {
    std::string account_id;
    std::vector<Order> orders;
};

// Rows of a query read with the C API; NULL columns as nullopt.
inline std::vector<Row> query(const std::filesystem::path& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<Row> rows;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db_path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                                   : std::nullopt);
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline unsigned mode_of(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

inline void execute(const std::filesystem::path& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

class JournalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "journal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir / "share" / "ostrelin" / "orders.db";
        kept = dir / "share" / "ostrelin" / "orders-pending.jsonl";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    OrderLogger start() {
        auto logger = start_order_logger_thread(path, timing);
        EXPECT_TRUE(logger.has_value()) << logger.error();
        return std::move(*logger);
    }

    // Another program's write transaction on the journal, held until release().
    struct DatabaseLock {
        sqlite3* db = nullptr;
        void release() {
            if (!db) return;
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
        ~DatabaseLock() { release(); }
    };
    // `setup` runs first: by default the journal's own table.
    void hold_database(DatabaseLock& lock, const std::string& setup = create_orders_table_sql()) {
        std::filesystem::create_directories(path.parent_path());
        execute(path, "PRAGMA journal_mode=WAL;" + setup);
        ASSERT_EQ(sqlite3_open(path.c_str(), &lock.db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(lock.db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }

    std::vector<std::string> kept_lines() const { return lines_of(kept); }
    static std::vector<std::string> lines_of(const std::filesystem::path& file) {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Sends the batches, then Stop, and waits for the thread to finish them.
    void journal(const std::vector<OrderBatch>& batches) {
        OrderLogger logger = start();
        for (const auto& batch : batches) {
            send_orders_to_logger(logger.sender, batch.account_id, shared(batch.orders));
        }
        ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
        ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    }

    // Rows sent while another program holds the database, kept at quit;
    // the logger, ended, tells what it did with them.
    OrderLogger quit_while_locked(const std::vector<Order>& orders) {
        DatabaseLock lock;
        hold_database(lock);
        OrderLogger logger = start();
        send_orders_to_logger(logger.sender, "A1", shared(orders));
        logger.sender.send(log_message::Stop{});
        EXPECT_EQ(first_error(logger), "database is locked");
        logger.completion.give_up();
        EXPECT_TRUE(logger.completion.wait_finished(finish_limit));
        return logger;
    }

    std::filesystem::path dir;
    std::filesystem::path path;
    std::filesystem::path kept;
    JournalTiming timing{
        .busy_timeout = 50ms, .retry_after_stop = 30s, .kept_file_lock_wait = 100ms};
};

}  // namespace ostrelin::tui::journal_test
