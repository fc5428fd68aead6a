/*
 * Wraps a sqlite3 connection and its prepared statements as move-only owners that close or
 * finalize their handle in the destructor. Database::open is the only way to get a Database, and
 * prepare the only way to get a Statement. A Statement keeps the connection's raw handle to read
 * error messages. Calls that can fail return Outcome with the code and SQLite's message, while
 * step and the column readers return SQLite's raw values.
 */
#include "journal/detail/sqlite.hpp"

#include <utility>

#include <sqlite3.h>

namespace ostrelin::tui::sqlite {

Outcome<Database> Database::open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite hands back a handle even on failure; it carries the message.
    Database database(db);
    // The message is copied into Failure before the local Database closes the handle on return.
    if (code != SQLITE_OK) {
        return std::unexpected(Failure{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)});
    }
    // Extended result codes give Failure.code SQLite's finer subcodes instead of only the primary
    // ones.
    sqlite3_extended_result_codes(db, 1);
    return database;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// Swapping hands this object's old handle to other, whose destructor then closes it.
Database& Database::operator=(Database&& other) noexcept {
    std::swap(db_, other.db_);
    return *this;
}

Database::~Database() {
    if (db_) sqlite3_close_v2(db_);
}

Failure Database::failure(int code) const { return Failure{code, sqlite3_errmsg(db_)}; }

Outcome<void> Database::busy_handler(int (*handler)(void*, int), void* context) {
    const int code = sqlite3_busy_handler(db_, handler, context);
    if (code != SQLITE_OK) return std::unexpected(failure(code));
    return {};
}

void Database::release_memory() { (void)sqlite3_db_release_memory(db_); }

bool Database::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

Outcome<void> Database::exec(const std::string& sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) return {};
    // sqlite3_exec allocates the message itself, so it is copied before sqlite3_free releases it.
    Failure failed{code, message ? message : sqlite3_errstr(code)};
    sqlite3_free(message);
    return std::unexpected(std::move(failed));
}

Outcome<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The explicit byte count means the view need not be null-terminated. The persistent flag
    // tells SQLite the statement will be reused many times.
    const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (code != SQLITE_OK) {
        // A failed prepare leaves stmt null, and finalizing null does nothing.
        sqlite3_finalize(stmt);
        return std::unexpected(failure(code));
    }
    return Statement(db_, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    std::swap(db_, other.db_);
    std::swap(stmt_, other.stmt_);
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Outcome<void> Statement::check(int code) const {
    if (code != SQLITE_OK) return std::unexpected(Failure{code, sqlite3_errmsg(db_)});
    return {};
}

Outcome<void> Statement::bind_null(int index) { return check(sqlite3_bind_null(stmt_, index)); }

Outcome<void> Statement::bind_text(int index, std::string_view text) {
    // A null pointer would bind NULL; an empty text must stay text.
    const char* data = text.empty() ? "" : text.data();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to live through this
    // call.
    return check(
        sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Outcome<void> Statement::bind_int64(int index, std::int64_t value) {
    return check(sqlite3_bind_int64(stmt_, index, value));
}

Outcome<void> Statement::bind_double(int index, double value) {
    return check(sqlite3_bind_double(stmt_, index, value));
}

int Statement::step() { return sqlite3_step(stmt_); }

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

std::string_view Statement::column_text(int index) const {
    // The text first, then its size, as SQLite asks.
    const auto* text = sqlite3_column_text(stmt_, index);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
    // A NULL column gives an empty view, as does a failed conversion.
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), size};
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }

double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

Outcome<void> Statement::reset() { return check(sqlite3_reset(stmt_)); }

// Bindings survive reset(), so clearing is what sets every parameter back to NULL.
void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

}  // namespace ostrelin::tui::sqlite
