#pragma once
// A small RAII layer over the sqlite3 C API: a connection and a prepared
// statement, with SQLite's result codes and messages handed back as values.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrelin::tui::sqlite {

// SQLite's (extended) result code with the connection's message.
struct Failure {
    int code = 0;
    std::string message;
};

template <class T>
using Outcome = std::expected<T, Failure>;

class Statement;

class Database {
public:
    // sqlite3_open_v2 with the given SQLITE_OPEN_* flags, extended result codes on.
    static Outcome<Database> open(const std::string& path, int flags);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // sqlite3_busy_handler: called with `context` and the retry count while
    // another connection holds a lock; nonzero means try again.
    Outcome<void> busy_handler(int (*handler)(void*, int), void* context);
    // True outside an explicit transaction (also after SQLite rolled one back).
    bool autocommit() const;
    // Runs every statement of the text, discarding any rows.
    Outcome<void> exec(const std::string& sql);
    // Prepared for long use (kept for the connection's life by its caller).
    Outcome<Statement> prepare(std::string_view sql);
    // The failure of the connection's last call, with its message.
    Failure failure(int code) const;
    // sqlite3_db_release_memory: the page cache's unused pages are freed;
    // they are read again from the file when needed.
    void release_memory();

private:
    explicit Database(sqlite3* db) : db_(db) {}

    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters are numbered from 1.
    Outcome<void> bind_null(int index);
    Outcome<void> bind_text(int index, std::string_view text);
    Outcome<void> bind_int64(int index, std::int64_t value);
    Outcome<void> bind_double(int index, double value);

    // One sqlite3_step: SQLITE_DONE, SQLITE_ROW or a failure code.
    int step();
    // The columns of the row a step returned, numbered from 0. The type is
    // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB;
    // a text comes back as its bytes, valid as long as the row.
    int column_type(int index) const;
    std::string_view column_text(int index) const;
    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    Outcome<void> reset();
    void clear_bindings();

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Outcome<void> check(int code) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace ostrelin::tui::sqlite
