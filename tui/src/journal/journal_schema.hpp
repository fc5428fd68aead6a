#pragma once
// The journal's SQL, made from its one list of columns.

#include <string>

namespace ostrelin::tui {

// CREATE TABLE IF NOT EXISTS orders, one line per column, with
// UNIQUE(order_id, version).
const std::string& create_orders_table_sql();

// INSERT OR REPLACE of every column but `id`, in the table's order as ?1, ?2,
// ...: a repeated order version replaces its row.
const std::string& insert_order_sql();

// The newest row of the order ?1, every column of the insert in its order,
// then the largest version any row of that order holds.
const std::string& newest_order_row_sql();

}  // namespace ostrelin::tui
