/*
 * Builds the journal's SQL texts from kJournalColumnSql, each one only on its first call and then
 * held in a function-local static. Because they walk the same list, the table, the insert and the
 * select name the same columns in the same order.
 */
#include "journal/journal_schema.hpp"

#include <fmt/format.h>

#include "journal/detail/journal_row.hpp"

namespace ostrelin::tui {

namespace {

std::string column_list() {
    std::string names;
    for (const ColumnSql& column : kJournalColumnSql) {
        if (!names.empty()) names += ", ";
        names += column.name;
    }
    return names;
}

}  // namespace

const std::string& create_orders_table_sql() {
    static const std::string sql = [] {
        std::string text = "CREATE TABLE IF NOT EXISTS orders (\n";
        const auto line = [&](std::string_view name, std::string_view declaration) {
            // Pads each name to 17 characters so the declarations line up; for example, "id" is
            // followed by 15 spaces.
            text += fmt::format("            {:<17}{},\n", name, declaration);
        };
        line("id", "INTEGER PRIMARY KEY AUTOINCREMENT");
        for (const ColumnSql& column : kJournalColumnSql) {
            line(column.name,
                 column.constraint.empty()
                     ? std::string(sql_type(column.affinity))
                     : fmt::format("{} {}", sql_type(column.affinity), column.constraint));
        }
        // Every column line ends in a comma, so this clause closes the list without a trailing
        // comma.
        text += "            UNIQUE(order_id, version)\n        );";
        return text;
    }();
    return sql;
}

const std::string& insert_order_sql() {
    static const std::string sql = [] {
        std::string values;
        for (std::size_t i = 1; i <= kJournalColumnCount; ++i) {
            // With three columns this gives "?1, ?2, ?3".
            values += fmt::format("{}?{}", i > 1 ? ", " : "", i);
        }
        return fmt::format("INSERT OR REPLACE INTO orders ({}) VALUES ({})", column_list(), values);
    }();
    return sql;
}

const std::string& newest_order_row_sql() {
    // ?1 appears twice but is bound once. The newest row is the one with the largest rowid, which
    // can differ from the row with the largest version.
    static const std::string sql = fmt::format(
        "SELECT {}, (SELECT max(version) FROM orders WHERE order_id = ?1) FROM orders "
        "WHERE rowid = (SELECT max(rowid) FROM orders WHERE order_id = ?1)",
        column_list());
    return sql;
}

}  // namespace ostrelin::tui
