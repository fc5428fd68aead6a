#pragma once
// The journal's database: set-up of orders.db, the write of batches in one
// transaction, and the replay of the kept-rows file.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/detail/sqlite.hpp"
#include "journal/journal_timing.hpp"
#include "journal/order_journal.hpp"

namespace ostrelin::tui {

class KeptRowsFile;

struct BatchWrite {
    enum class Outcome {
        // Every row is in the file.
        Written,
        // Another connection holds the database: the batches from `done` on
        // are not written, try them again. `error` says so.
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

struct KeptRowsReplay {
    enum class Outcome {
        // No kept-rows file, or another program is replaying it.
        None,
        // Its rows are in the database; `error` tells when the file could
        // not be removed afterwards.
        Written,
        // Nothing written, the file kept; `error` says why.
        Busy,
        Failed,
    };
    Outcome outcome = Outcome::None;
    std::size_t rows = 0;
    // Lines that hold no row (one cut short by a crash), skipped.
    std::size_t unreadable = 0;
    std::string error;
};

class JournalWriter {
public:
    // Creates the folders (0700) and the file (0600), opens it in WAL mode
    // and creates the table. A locked database is waited for as `timing`
    // says, and no longer once `give_up` is set. The error text says what
    // failed.
    static std::expected<JournalWriter, std::string> open(const std::filesystem::path& path,
                                                          const JournalTiming& timing,
                                                          const std::atomic<bool>& give_up);

    // Writes the batches in one transaction, each with the result it would
    // have alone: a failed row skips the rest of its own batch only.
    BatchWrite write(const std::vector<const log_message::Batch*>& batches);

    // Writes every row of the kept-rows file in one transaction, with the
    // journal's own insert and each row's `logged_at`, then removes the file.
    KeptRowsReplay replay(const std::filesystem::path& kept_file);

private:
    struct BusyWait {
        std::chrono::milliseconds timeout;
        const std::atomic<bool>* give_up;
        std::chrono::steady_clock::time_point started;
    };
    static int on_busy(void* context, int count);

    JournalWriter(std::unique_ptr<BusyWait> wait, sqlite::Database db)
        : busy_wait_(std::move(wait)), db_(std::move(db)) {}
    // The insert statement, prepared on first use; null, with `result` told,
    // when it cannot be.
    sqlite::Statement* prepare(BatchWrite& result);
    // After a failure that ended the shared transaction: a lone batch is
    // done with, several are written again one transaction each.
    BatchWrite retry_alone(const std::vector<const log_message::Batch*>& batches,
                           const std::string& error);
    BatchWrite write_each(const std::vector<const log_message::Batch*>& batches);
    KeptRowsReplay replay_locked(KeptRowsFile& file, const std::filesystem::path& path);

    // Declared first: the connection's busy handler points to it until the
    // connection is closed.
    std::unique_ptr<BusyWait> busy_wait_;
    sqlite::Database db_;
    // Prepared on first use and kept for the connection's life.
    std::optional<sqlite::Statement> insert_;
};

}  // namespace ostrelin::tui
