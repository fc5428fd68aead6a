#pragma once
// The journal's database: set-up of orders.db, the write of batches in one
// transaction, and the replay of the kept-rows files.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/detail/journal_row.hpp"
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
        // No such file, or another program is replaying it.
        None,
        // Its rows are in the database; `error` tells when the file could
        // not be removed afterwards.
        Written,
        // Nothing written, the file kept: the database is busy, or the quit
        // came first.
        Busy,
        Stopped,
        // Nothing written, the file kept; `error` says why.
        Failed,
    };
    Outcome outcome = Outcome::None;
    std::filesystem::path file;
    std::size_t rows = 0;
    // Lines that hold no row (one cut short by a crash), skipped.
    std::size_t unreadable = 0;
    std::string error;
};

struct JournalOpenFailure {
    // Another connection holds the database: try again as a write would.
    bool busy = false;
    std::string error;
};

class JournalWriter {
public:
    // Creates the folders (0700) and the file (0600), opens it in WAL mode
    // and makes the table fit (journal/detail/orders_table.hpp). A locked
    // database is waited for as `timing` says, and no longer once `give_up`
    // is set. The error text says what failed, with the path.
    static std::expected<JournalWriter, JournalOpenFailure> open(const std::filesystem::path& path,
                                                                 const JournalTiming& timing,
                                                                 const std::atomic<bool>& give_up);

    // Writes the batches in one transaction, each with the result it would
    // have alone: a failed row skips the rest of its own batch only. Their
    // logged_at is the time of the write.
    BatchWrite write(const std::vector<const log_message::Batch*>& batches);

    // Writes every row of one kept-rows file in one transaction, by the rule
    // of write(), with each row's own logged_at, then removes the file. The
    // quit is looked at every 1,000 rows; when it came, nothing is written.
    KeptRowsReplay replay(const std::filesystem::path& kept_file);

    // Frees the pages the connection caches: after a burst of rows the
    // cache, full, would otherwise be held for the connection's life.
    void release_cache() { db_.release_memory(); }

private:
    struct BusyWait {
        std::chrono::milliseconds timeout;
        const std::atomic<bool>* give_up;
        std::chrono::steady_clock::time_point started;
    };
    static int on_busy(void* context, int count);

    JournalWriter(std::unique_ptr<BusyWait> wait, sqlite::Database db, sqlite::Statement insert,
                  sqlite::Statement newest)
        : busy_wait_(std::move(wait)),
          db_(std::move(db)),
          insert_(std::move(insert)),
          newest_(std::move(newest)) {}
    // One row, unless it repeats the newest row of its order; a row without
    // a version gets the one after the largest its order holds.
    sqlite::Outcome<void> insert(JournalRow row);
    BatchWrite insert_rows(const log_message::Batch& batch, const std::string& logged_at);
    // After a failure that ended the shared transaction: a lone batch is
    // done with, several are written again one transaction each.
    BatchWrite retry_alone(const std::vector<const log_message::Batch*>& batches,
                           const std::string& error);
    BatchWrite write_each(const std::vector<const log_message::Batch*>& batches);
    KeptRowsReplay replay_locked(KeptRowsFile& file);

    // Declared first: the connection's busy handler points to it until the
    // connection is closed.
    std::unique_ptr<BusyWait> busy_wait_;
    sqlite::Database db_;
    // Prepared at open and kept for the connection's life; they are
    // finalized before the connection closes.
    sqlite::Statement insert_;
    sqlite::Statement newest_;
};

}  // namespace ostrelin::tui
