#include "journal/detail/orders_table.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <fmt/format.h>

#include "journal/journal_schema.hpp"

namespace ostrelin::tui {

namespace {

using sqlite::Failure;
using sqlite::Outcome;

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::unexpected<Failure> refused(std::string_view why) {
    return std::unexpected(
        Failure{SQLITE_ERROR, fmt::format("the table orders cannot be used: {}", why)});
}

struct TableKind {
    std::string type;
    bool without_rowid = false;
    bool strict = false;
};

struct TableColumn {
    std::string declared_type;
    bool not_null = false;
    bool has_default = false;
    bool primary_key = false;
    // Generated, or hidden in a virtual table: nothing can be inserted into it.
    bool hidden = false;
};

// Runs a query, calling `row` with the statement for each row it returns.
template <class Row>
Outcome<void> each_row(sqlite::Database& db, std::string_view sql, Row&& row) {
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    for (;;) {
        const int code = statement->step();
        if (code == SQLITE_DONE) return {};
        if (code != SQLITE_ROW) return std::unexpected(db.failure(code));
        row(*statement);
    }
}

Outcome<std::optional<TableKind>> table_kind(sqlite::Database& db) {
    std::optional<TableKind> kind;
    auto read = each_row(db,
                         "SELECT type, wr, strict FROM pragma_table_list('orders') "
                         "WHERE schema = 'main'",
                         [&](const sqlite::Statement& row) {
                             kind = TableKind{std::string(row.column_text(0)),
                                              row.column_int64(1) != 0, row.column_int64(2) != 0};
                         });
    if (!read) return std::unexpected(read.error());
    return kind;
}

// The table's columns by their lower-case names (SQLite's names ignore case).
Outcome<std::map<std::string, TableColumn>> table_columns(sqlite::Database& db) {
    std::map<std::string, TableColumn> columns;
    auto read = each_row(db,
                         "SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk, hidden "
                         "FROM pragma_table_xinfo('orders')",
                         [&](const sqlite::Statement& row) {
                             columns[lower(row.column_text(0))] =
                                 TableColumn{std::string(row.column_text(1)),
                                             row.column_int64(2) != 0, row.column_int64(3) != 0,
                                             row.column_int64(4) != 0, row.column_int64(5) != 0};
                         });
    if (!read) return std::unexpected(read.error());
    return columns;
}

// Whether the values the journal binds are kept as they were: a column of
// another affinity would turn a text such as "007" into the number 7, or a
// number into text. A STRICT table takes only its own type, or any as ANY.
bool keeps_values(Affinity ours, const TableColumn& column, bool strict) {
    const std::string type = upper(column.declared_type);
    if (strict) return type == "ANY" || declared_affinity(type) == ours;
    const Affinity theirs = declared_affinity(type);
    if (theirs == Affinity::Blob || theirs == ours) return true;
    switch (ours) {
        case Affinity::Integer: return theirs == Affinity::Numeric;
        // A whole number kept as an integer still reads back as the same REAL.
        case Affinity::Real: return theirs == Affinity::Numeric || theirs == Affinity::Integer;
        default: return false;
    }
}

// Whether the table is fit as it is; with `change`, it is made fit. A table
// the journal cannot use is refused either way.
Outcome<bool> check_columns(sqlite::Database& db, const TableKind& kind, bool change) {
    if (kind.type != "table") return refused(fmt::format("it is a {}, not a table", kind.type));
    if (kind.without_rowid) return refused("it is a WITHOUT ROWID table");
    auto columns = table_columns(db);
    if (!columns) return std::unexpected(columns.error());
    std::vector<const ColumnSql*> missing;
    for (const ColumnSql& ours : kJournalColumnSql) {
        const auto found = columns->find(std::string(ours.name));
        if (found == columns->end()) {
            missing.push_back(&ours);
            continue;
        }
        const TableColumn& column = found->second;
        if (column.hidden) return refused(fmt::format("column {} is generated", ours.name));
        if (!keeps_values(ours.affinity, column, kind.strict)) {
            return refused(fmt::format("column {} is {}, where the journal writes {}", ours.name,
                                       column.declared_type, sql_type(ours.affinity)));
        }
        if (column.not_null && ours.nullable) {
            return refused(fmt::format(
                "column {} is NOT NULL, where the journal writes NULL for an absent value",
                ours.name));
        }
        columns->erase(found);
    }
    for (const auto& [name, column] : *columns) {
        if (column.not_null && !column.has_default && !column.primary_key && !column.hidden) {
            return refused(fmt::format(
                "column {} is NOT NULL without a default, and the journal does not write it",
                name));
        }
    }
    if (missing.empty()) return true;
    if (!change) return false;
    for (const ColumnSql* column : missing) {
        const std::string add = fmt::format("ALTER TABLE orders ADD COLUMN \"{}\" {};",
                                            column->name, sql_type(column->affinity));
        if (auto added = db.exec(add); !added) return std::unexpected(added.error());
    }
    return true;
}

Outcome<bool> make_fit(sqlite::Database& db, bool change) {
    auto kind = table_kind(db);
    if (!kind) return std::unexpected(kind.error());
    if (const std::optional<TableKind>& found = *kind) return check_columns(db, *found, change);
    if (!change) return false;
    if (auto created = db.exec(create_orders_table_sql()); !created)
        return std::unexpected(created.error());
    return true;
}

}  // namespace

Affinity declared_affinity(std::string_view declared) {
    const std::string type = upper(declared);
    const auto has = [&](std::string_view part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (type.empty() || has("BLOB")) return Affinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

Outcome<void> prepare_orders_table(sqlite::Database& db) {
    // A table that is fit needs no write lock, so another program's
    // transaction holds up only the writes, as it always did.
    auto fit = make_fit(db, false);
    if (!fit) return std::unexpected(fit.error());
    if (*fit) return {};
    if (auto begun = db.exec("BEGIN IMMEDIATE;"); !begun) return begun;
    // Seen again under the lock: another program may have changed it since.
    auto made = make_fit(db, true);
    if (!made) {
        (void)db.exec("ROLLBACK;");
        return std::unexpected(made.error());
    }
    if (auto committed = db.exec("COMMIT;"); !committed) {
        (void)db.exec("ROLLBACK;");
        return committed;
    }
    return {};
}

}  // namespace ostrelin::tui
