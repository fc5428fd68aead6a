#pragma once
// The journal's database: set-up of orders.db and the write of one batch in
// one transaction.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/detail/sqlite.hpp"
#include "journal/order_journal.hpp"

namespace ostrelin::tui {

struct BatchWrite {
    enum class Outcome {
        // Every row is in the file.
        Written,
        // Another connection holds the database: the batches from `done` on
        // are not written, try them again.
        Busy,
        // A row failed: the rows before it in its batch are in the file, the
        // rest of that batch skipped; `error` is the first failure.
        Failed,
    };
    Outcome outcome = Outcome::Written;
    std::string error;
    // Batches dealt with, from the front of the group.
    std::size_t done = 0;
};

class JournalWriter {
public:
    // Creates the folder and the file (0600), opens it in WAL mode and creates
    // the table. The error text says what failed.
    static std::expected<JournalWriter, std::string> open(const std::filesystem::path& path);

    // Writes the batches in one transaction, each with the result it would
    // have alone: a failed row skips the rest of its own batch only.
    BatchWrite write(const std::vector<const log_message::Batch*>& batches);

private:
    explicit JournalWriter(sqlite::Database db) : db_(std::move(db)) {}
    bool prepare(BatchWrite& result);
    // After a failure that ended the shared transaction: a lone batch is
    // done with, several are written again one transaction each.
    BatchWrite retry_alone(const std::vector<const log_message::Batch*>& batches,
                           const std::string& error);
    BatchWrite write_each(const std::vector<const log_message::Batch*>& batches);
    BatchWrite insert_rows(const log_message::Batch& batch);

    sqlite::Database db_;
    // Prepared on first use and kept for the connection's life.
    std::optional<sqlite::Statement> insert_;
};

}  // namespace ostrelin::tui
