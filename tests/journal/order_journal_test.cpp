#include "journal/order_journal.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/journal_schema.hpp"
#include "journal/order_json.hpp"

namespace ostrelin::tui {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Row = std::vector<std::optional<std::string>>;

constexpr auto finish_limit = 30s;  // generous: the machine may be loaded

Order order(std::optional<std::string> id, std::optional<std::int64_t> version,
            std::string status = "WORKING") {
    Order o;
    o.orderId = std::move(id);
    o.version = version;
    o.status = std::move(status);
    return o;
}

// Rows of a query read with the C API; NULL columns as nullopt.
std::vector<Row> query(const std::filesystem::path& db_path, const std::string& sql) {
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

void execute(const std::filesystem::path& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

class OrderJournal : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "journal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir / "share" / "ostrelin" / "orders.db";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    OrderLogger start() {
        auto logger = start_order_logger_thread(path);
        EXPECT_TRUE(logger.has_value()) << logger.error();
        return std::move(*logger);
    }

    // Sends the batches, then Stop, and waits for the thread to finish them.
    void journal(const std::vector<log_message::Batch>& batches) {
        OrderLogger logger = start();
        for (const auto& batch : batches) {
            send_orders_to_logger(logger.sender, batch.account_id, batch.orders);
        }
        ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
        ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    }

    std::filesystem::path dir;
    std::filesystem::path path;
};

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

    journal({{"A1", {full, not_final}}, {"", {order("O3", 1)}}, {"A1", {}}});

    const auto rows =
        query(path,
              "SELECT account_id, order_id, order_chain_id, version, instrument, side, "
              "order_type, status, final_status, quantity, limit_price, average_price, "
              "filled_quantity, tif, issue_time, transaction_time, raw_json, "
              "typeof(version), typeof(quantity), logged_at IS NOT NULL "
              "FROM orders ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_THAT(rows[0],
                ElementsAre("A1", "O1", "CH1", "7", "AAPL", "BUY", "LIMIT", "FILLED", "1", "100.0",
                            "189.5", "189.25", "100.0", "DAY", "2026-03-04T09:05:07Z",
                            "2026-03-04T09:05:08Z", order_raw_json(full), "integer", "real", "1"));
    EXPECT_EQ(rows[1][8], "0");
    EXPECT_EQ(rows[2][0], "") << "an update without account id stores empty text, not NULL";
    EXPECT_EQ(rows[2][8], std::nullopt);
    EXPECT_EQ(rows[2][9], std::nullopt);
    EXPECT_EQ(rows[2][13], std::nullopt);
    EXPECT_NE(rows[0][16]->find(R"("account":"OWN-ACCOUNT")"), std::string::npos);
    EXPECT_NE(rows[0][16]->find(R"("timeInForce":"GTC")"), std::string::npos);

    EXPECT_THAT(query(path, "PRAGMA journal_mode"), ElementsAre(ElementsAre("wal")));
}

TEST_F(OrderJournal, SameOrderVersionReplacesItsRowOthersAlwaysAdd) {
    journal(
        {{"A1", {order("O1", 1, "WORKING"), order("O1", 2, "WORKING")}},
         {"A1", {order("O1", 1, "CANCELED"), order(std::nullopt, 1), order("O2", std::nullopt)}},
         {"A1", {order(std::nullopt, 1), order("O2", std::nullopt)}}});
    const auto rows = query(path, "SELECT id, order_id, version, status FROM orders ORDER BY id");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_THAT(rows[0], ElementsAre("2", "O1", "2", "WORKING"));
    EXPECT_THAT(rows[1], ElementsAre("3", "O1", "1", "CANCELED")) << "the later row, with a new id";
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders WHERE order_id IS NULL")[0][0], "2");
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders WHERE version IS NULL")[0][0], "2");
}

TEST_F(OrderJournal, FailedInsertDropsTheRestOfItsBatchOnly) {
    std::filesystem::create_directories(path.parent_path());
    execute(path, std::string(create_orders_table_sql));
    execute(path,
            "CREATE TRIGGER refuse_o3 BEFORE INSERT ON orders WHEN NEW.order_id = 'O3' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    journal({{"A1", {order("O1", 1), order("O2", 1), order("O3", 1), order("O4", 1)}},
             {"A1", {order("O5", 1)}}});
    EXPECT_THAT(query(path, "SELECT order_id FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("O1"), ElementsAre("O2"), ElementsAre("O5")));
}

TEST_F(OrderJournal, StopEndsAfterWhatWasQueuedBeforeIt) {
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", {order("O1", 1)});
    ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
    send_orders_to_logger(logger.sender, "A1", {order("O2", 1)});
    logger.sender.reset();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_THAT(query(path, "SELECT order_id FROM orders"), ElementsAre(ElementsAre("O1")));
}

TEST_F(OrderJournal, ClosedChannelIsDrainedBeforeTheThreadEnds) {
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", {order("O1", 1)});
    send_orders_to_logger(logger.sender, "A1", {order("O2", 1)});
    logger.sender.reset();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "2");
}

TEST_F(OrderJournal, UnopenablePathEndsTheThreadAndSendsFailSilently) {
    std::ofstream(dir / "share") << "a file where a folder should be";
    OrderLogger logger = start();
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    send_orders_to_logger(logger.sender, "A1", {order("O1", 1)});
    EXPECT_FALSE(logger.sender.send(log_message::Stop{}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(logger.completion.take_error(), path.string() + ": Not a directory");
    EXPECT_EQ(logger.completion.take_error(), std::nullopt) << "handed out once";
}

TEST_F(OrderJournal, ACorruptFileOrAFailedRowIsReported) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << std::string(4096, 'x');
    OrderLogger corrupt = start();
    ASSERT_TRUE(corrupt.completion.wait_finished(finish_limit));
    EXPECT_EQ(corrupt.completion.take_error(), path.string() + ": file is not a database");

    std::filesystem::remove(path);
    execute(path, std::string(create_orders_table_sql));
    execute(path,
            "CREATE TRIGGER refuse_o2 BEFORE INSERT ON orders WHEN NEW.order_id = 'O2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    OrderLogger refused = start();
    send_orders_to_logger(refused.sender, "A1", {order("O1", 1), order("O2", 1)});
    send_orders_to_logger(refused.sender, "A1", {order("O3", 1)});
    refused.sender.send(log_message::Stop{});
    ASSERT_TRUE(refused.completion.wait_finished(finish_limit));
    EXPECT_EQ(refused.completion.take_error(), "refused");
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "2");
}

// Another process holding the write lock longer than one busy wait: the
// rows wait and go in afterwards, in order.
TEST_F(OrderJournal, ALockedDatabaseKeepsEveryRowInOrder) {
    std::filesystem::create_directories(path.parent_path());
    execute(path, "PRAGMA journal_mode=WAL;" + std::string(create_orders_table_sql));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);

    OrderLogger logger = start();
    for (int i = 0; i < 20; ++i) {
        send_orders_to_logger(logger.sender, "A1", {order("O" + std::to_string(i), 1)});
    }
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(query(path, "SELECT count(*) FROM orders")[0][0], "0");
    send_orders_to_logger(logger.sender, "A1", {order("late", 1)});
    ASSERT_TRUE(logger.sender.send(log_message::Stop{}));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    const auto rows = query(path, "SELECT order_id FROM orders ORDER BY id");
    ASSERT_EQ(rows.size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)][0], "O" + std::to_string(i));
    EXPECT_EQ(rows[20][0], "late");
    EXPECT_EQ(logger.completion.take_error(), std::nullopt);
}

TEST_F(OrderJournal, NewFilesAreTheUsersAlone) {
    journal({{"A1", {order("O1", 1)}}});
    const auto mode = [](const std::filesystem::path& p) {
        return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
    };
    EXPECT_EQ(mode(path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(OrderJournal, ThreadIsNamedOrderLogger) {
    OrderLogger logger = start();
    // The name is set by the thread itself; look until it shows.
    bool found = false;
    for (int attempt = 0; attempt < 3000 && !found; ++attempt) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            found = found || name == "order-logger";
        }
        if (!found) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(found);
    logger.sender.send(log_message::Stop{});
    EXPECT_TRUE(logger.completion.wait_finished(finish_limit));
}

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
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "A1|O1|2|DAY\n");
}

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
