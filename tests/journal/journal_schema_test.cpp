// The journal knows its table: an older build's table gets the columns it
// lacks, and a table it cannot write is said with its reason while the rows
// go to the kept-rows file.

#include "journal/journal_schema.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/detail/journal_row.hpp"
#include "journal/detail/orders_table.hpp"
#include "journal/journal_fixture.hpp"

namespace ostrelin::tui {
namespace {

using ::testing::ElementsAre;
using namespace journal_test;

using JournalSchema = JournalFixture;

// Both statements name the same eighteen columns in the same order, with parameters ?1 to ?18 in
// turn; id is left to AUTOINCREMENT.
TEST(JournalSql, StatementsComeFromTheOneColumnList) {
    EXPECT_EQ(create_orders_table_sql(),
              "CREATE TABLE IF NOT EXISTS orders (\n"
              "            id               INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "            logged_at        TEXT NOT NULL DEFAULT (datetime('now')),\n"
              "            account_id       TEXT,\n"
              "            order_id         TEXT,\n"
              "            order_chain_id   TEXT,\n"
              "            version          INTEGER,\n"
              "            instrument       TEXT,\n"
              "            side             TEXT,\n"
              "            order_type       TEXT,\n"
              "            status           TEXT,\n"
              "            final_status     INTEGER,\n"
              "            quantity         REAL,\n"
              "            limit_price      REAL,\n"
              "            average_price    REAL,\n"
              "            filled_quantity  REAL,\n"
              "            tif              TEXT,\n"
              "            issue_time       TEXT,\n"
              "            transaction_time TEXT,\n"
              "            raw_json         TEXT,\n"
              "            UNIQUE(order_id, version)\n"
              "        );");
    // With UNIQUE(order_id, version), INSERT OR REPLACE lets a second row of the same order and
    // version replace the first rather than fail.
    EXPECT_EQ(insert_order_sql(),
              "INSERT OR REPLACE INTO orders (logged_at, account_id, order_id, order_chain_id, "
              "version, instrument, side, order_type, status, final_status, quantity, "
              "limit_price, average_price, filled_quantity, tif, issue_time, transaction_time, "
              "raw_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
              "?15, ?16, ?17, ?18)");
}

// The rules apply in order: INT anywhere gives Integer, then CHAR, CLOB or TEXT gives Text, then
// BLOB or no type gives Blob, then REAL, FLOA or DOUB gives Real, and anything else gives Numeric.
// So point matches INT, and STRING falls through to Numeric.
TEST(DeclaredAffinity, FollowsSqlitesRules) {
    const std::vector<std::pair<std::string, Affinity>> cases = {
        {"INTEGER", Affinity::Integer}, {"BIGINT", Affinity::Integer},
        {"point", Affinity::Integer},  // "INT" anywhere, before any other rule
        {"TEXT", Affinity::Text},       {"VARCHAR(20)", Affinity::Text},
        {"CLOB", Affinity::Text},       {"", Affinity::Blob},
        {"BLOB", Affinity::Blob},       {"REAL", Affinity::Real},
        {"double", Affinity::Real},     {"FLOAT", Affinity::Real},
        {"NUMERIC", Affinity::Numeric}, {"DECIMAL(10,5)", Affinity::Numeric},
        {"STRING", Affinity::Numeric},
    };
    for (const auto& [type, affinity] : cases) {
        EXPECT_EQ(declared_affinity(type), affinity) << type;
    }
}

// A table of an older build: the columns it lacks are added, its rows keep
// NULL there, and the journal writes its rows whole.
TEST_F(JournalSchema, AnOlderTableGetsTheColumnsItLacks) {
    // The older table lacks most columns, spells one as Quantity and has a note column the journal
    // does not know. SQLite column names ignore case, so Quantity counts as quantity and is not
    // added again.
    std::filesystem::create_directories(path.parent_path());
    execute(path,
            "CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT, "
            "order_id TEXT, version INTEGER, status TEXT, Quantity REAL, note TEXT, "
            "UNIQUE(order_id, version));"
            "INSERT INTO orders (account_id, order_id, version, status, quantity) "
            "VALUES ('A0', 'OLD', 1, 'FILLED', 5.0);");
    Order o = order("NEW", 1);
    o.tif = "DAY";
    o.quantity = 7.0;
    // Started after the table exists, so the journal finds the old table instead of creating its
    // own.
    OrderLogger logger = start();
    send_orders_to_logger(logger.sender, "A1", shared({o}));
    logger.sender.send(log_message::Stop{});
    ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
    // recording() is true and there is no error: the table was brought up to date, not refused.
    EXPECT_TRUE(logger.completion.recording());
    EXPECT_EQ(logger.completion.take_error(), std::nullopt);

    std::vector<std::string> names;
    for (const Row& column : query(path, "SELECT name FROM pragma_table_info('orders')"))
        names.push_back(*column[0]);
    // The missing columns are appended after the old ones in the journal's column order, and
    // Quantity keeps its spelling.
    EXPECT_THAT(
        names, ElementsAre("id", "account_id", "order_id", "version", "status", "Quantity", "note",
                           "logged_at", "order_chain_id", "instrument", "side", "order_type",
                           "final_status", "limit_price", "average_price", "filled_quantity", "tif",
                           "issue_time", "transaction_time", "raw_json"));
    // The old row reads NULL in every added column, logged_at included, while the new row has tif,
    // raw_json and logged_at filled.
    EXPECT_THAT(query(path,
                      "SELECT order_id, status, quantity, tif, raw_json IS NULL, "
                      "logged_at IS NULL FROM orders ORDER BY id"),
                ElementsAre(ElementsAre("OLD", "FILLED", "5.0", std::nullopt, "1", "1"),
                            ElementsAre("NEW", "WORKING", "7.0", "DAY", "0", "0")));
}

// Each table the journal cannot write: the status says why, the row goes to
// the kept-rows file with that reason, and the table is left as it was.
TEST_F(JournalSchema, ATableItCannotUseIsSaidAndItsRowsKept) {
    struct Case {
        std::string table;
        std::string reason;
    };
    // The full set of journal columns except tif, so each case decides its refusal through its own
    // tif, or through the one column that with swaps.
    const std::string columns =
        "logged_at TEXT, account_id TEXT, order_id TEXT, order_chain_id TEXT, version INTEGER, "
        "instrument TEXT, side TEXT, order_type TEXT, status TEXT, final_status INTEGER, "
        "quantity REAL, limit_price REAL, average_price REAL, filled_quantity REAL, "
        "issue_time TEXT, transaction_time TEXT, raw_json TEXT";
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = columns;
        return text.replace(text.find(from), from.size(), to);
    };
    // Each case meets exactly one refusal: a view, a WITHOUT ROWID table, an affinity that would
    // change the journal's value, a generated column, NOT NULL on a column the journal writes, or
    // an unknown NOT NULL column with no default.
    const std::vector<Case> cases = {
        {"CREATE TABLE t (a); CREATE VIEW orders AS SELECT * FROM t;", "it is a view, not a table"},
        {"CREATE TABLE orders (id INTEGER PRIMARY KEY, " + columns + ", tif TEXT) WITHOUT ROWID;",
         "it is a WITHOUT ROWID table"},
        {"CREATE TABLE orders (" + columns + ", tif NUMERIC);",
         "column tif is NUMERIC, where the journal writes TEXT"},
        {"CREATE TABLE orders (" + with("quantity REAL", "quantity TEXT") + ", tif TEXT);",
         "column quantity is TEXT, where the journal writes REAL"},
        {"CREATE TABLE orders (" + columns + ", tif TEXT GENERATED ALWAYS AS ('DAY'));",
         "column tif is generated"},
        {"CREATE TABLE orders (" + columns + ", tif TEXT NOT NULL);",
         "column tif is NOT NULL, where the journal writes NULL for an absent value"},
        {"CREATE TABLE orders (" + columns + ", tif TEXT, desk TEXT NOT NULL);",
         "column desk is NOT NULL without a default, and the journal does not write it"},
        {"CREATE TABLE orders (" + with("limit_price REAL", "limit_price INTEGER") +
             ", tif TEXT) STRICT;",
         "column limit_price is INTEGER, where the journal writes REAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each case starts from an empty folder, so the previous case's database and kept-rows
        // file are gone.
        std::filesystem::remove_all(dir / "share");
        std::filesystem::create_directories(path.parent_path());
        execute(path, c.table);
        // The schema is read before the journal starts, so the end of the case can show it
        // untouched.
        const auto before = query(path, "SELECT sql FROM sqlite_schema ORDER BY name");
        OrderLogger logger = start();
        const std::string cause =
            "the table orders cannot be used: " + c.reason + " (" + path.string() + ")";
        // The refusal is reported on start, before any order is sent, with the database path
        // appended.
        EXPECT_EQ(first_error(logger), cause);
        EXPECT_FALSE(logger.completion.recording());
        // Sent after the refusal, the order cannot reach the table and goes to the kept-rows file
        // at Stop; the summary gives the count, the file and the same cause.
        send_orders_to_logger(logger.sender, "A1", shared({order("O1", 1)}));
        logger.sender.send(log_message::Stop{});
        ASSERT_TRUE(logger.completion.wait_finished(finish_limit));
        EXPECT_THAT(logger.completion.summary(),
                    ElementsAre("1 journal rows were kept in " + kept.string() + ": " + cause));
        EXPECT_EQ(kept_lines().size(), 1u);
        EXPECT_EQ(query(path, "SELECT sql FROM sqlite_schema ORDER BY name"), before);
    }
}

// Columns the journal's values keep their form in are used as they are.
TEST_F(JournalSchema, ATableOfOtherButFittingTypesIsUsed) {
    // Every type leaves the journal's value in its form. Text stays text, and a real in an INTEGER
    // or NUMERIC column changes only where no fraction is lost, so 100.0 is stored as 100 while
    // 189.25 stays a real.
    std::filesystem::create_directories(path.parent_path());
    execute(path,
            "CREATE TABLE orders (id INTEGER PRIMARY KEY, logged_at, account_id VARCHAR(40), "
            "order_id TEXT, order_chain_id CLOB, version BIGINT, instrument TEXT, side TEXT, "
            "order_type TEXT, status TEXT, final_status NUMERIC, quantity NUMERIC, "
            "limit_price DOUBLE, average_price INTEGER, filled_quantity REAL, tif TEXT, "
            "issue_time TEXT, transaction_time TEXT, raw_json BLOB, desk TEXT NOT NULL "
            "DEFAULT 'main', UNIQUE(order_id, version));");
    // An id of 007 would lose its leading zeros under NUMERIC affinity; in this TEXT column it
    // stays text, as typeof checks.
    Order o = order("007", 1);
    o.quantity = 100.0;
    o.averagePrice = 189.25;
    // The same order is sent twice. The second must be seen as a repeat even though the stored
    // quantity reads back as integer 100, not 100.0.
    journal({{"A1", {o}}, {"A1", {o}}});
    // desk takes its default because the journal never writes it.
    EXPECT_THAT(query(path,
                      "SELECT order_id, typeof(order_id), quantity, average_price, desk "
                      "FROM orders"),
                ElementsAre(ElementsAre("007", "text", "100", "189.25", "main")))
        << "one row: the repeat is seen through the column types";
}

}  // namespace
}  // namespace ostrelin::tui
