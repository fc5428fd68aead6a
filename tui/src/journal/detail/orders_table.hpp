#pragma once
// The table `orders` made fit for the journal's insert: created when
// missing, given the columns an older build's table lacks (NULL in the rows
// it holds), refused with the reason when the journal cannot write it.

#include <string_view>

#include "journal/detail/journal_row.hpp"
#include "journal/detail/sqlite.hpp"

namespace ostrelin::tui {

// A change runs in a transaction of its own, so two programs opening the
// journal at once do not both add a column. A refusal is SQLITE_ERROR with a message
// such as "the table orders cannot be used: column quantity is TEXT, where
// the journal writes REAL"; a locked database is SQLite's own busy failure.
sqlite::Outcome<void> prepare_orders_table(sqlite::Database& db);

// The affinity SQLite gives a column declared with `type` (its rules of
// CREATE TABLE: INT, then CHAR/CLOB/TEXT, then BLOB or none, then
// REAL/FLOA/DOUB, else NUMERIC).
Affinity declared_affinity(std::string_view type);

}  // namespace ostrelin::tui
