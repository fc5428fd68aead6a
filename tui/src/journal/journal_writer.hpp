#pragma once
// The journal's database: set-up of orders.db and the write of one batch in
// one transaction.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "journal/order_journal.hpp"
#include "journal/sqlite.hpp"

namespace ostrelin::tui {

struct BatchWrite {
    enum class Outcome {
        // Every row is in the file.
        Written,
        // Another connection holds the database: nothing was written, try again.
        Busy,
        // A row failed: the rows before it are in the file, the rest skipped.
        Failed,
    };
    Outcome outcome = Outcome::Written;
    std::string error;
};

class JournalWriter {
public:
    // Creates the folder and the file (0600), opens it in WAL mode and creates
    // the table. The error text says what failed.
    static std::expected<JournalWriter, std::string> open(const std::filesystem::path& path);

    BatchWrite write(const log_message::Batch& batch);

private:
    explicit JournalWriter(sqlite::Database db) : db_(std::move(db)) {}
    BatchWrite insert_rows(const log_message::Batch& batch);

    sqlite::Database db_;
    // Prepared on first use and kept for the connection's life.
    std::optional<sqlite::Statement> insert_;
};

}  // namespace ostrelin::tui
