#pragma once
// The journal's SQL: the table `orders` and its one insert.

#include <string_view>

namespace ostrelin::tui {

inline constexpr std::string_view create_orders_table_sql =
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
    "        );";

// With UNIQUE(order_id, version) a repeated order version replaces its row.
inline constexpr std::string_view insert_order_sql =
    "INSERT OR REPLACE INTO orders (account_id, order_id, order_chain_id, version, instrument, "
    "side, order_type, status, final_status, quantity, limit_price, average_price, "
    "filled_quantity, tif, issue_time, transaction_time, raw_json) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

// The same insert for a row kept in the kept-rows file, with the time it
// first reached the journal as ?18.
inline constexpr std::string_view insert_kept_order_sql =
    "INSERT OR REPLACE INTO orders (account_id, order_id, order_chain_id, version, instrument, "
    "side, order_type, status, final_status, quantity, limit_price, average_price, "
    "filled_quantity, tif, issue_time, transaction_time, raw_json, logged_at) VALUES (?1, ?2, ?3, "
    "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";

}  // namespace ostrelin::tui
