#include "journal/detail/journal_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>

#include <sqlite3.h>

#include <fmt/format.h>

#include "journal/detail/kept_rows_file.hpp"
#include "journal/detail/orders_table.hpp"
#include "journal/journal_schema.hpp"
#include "platform/private_file.hpp"

namespace ostrelin::tui {

namespace {

using sqlite::Outcome;
using sqlite::Statement;

// The replay looks at the quit after this many rows.
constexpr std::size_t kReplayRowsBetweenChecks = 1000;

bool is_busy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

BatchWrite busy(const sqlite::Failure& f) { return {BatchWrite::Outcome::Busy, f.message}; }
BatchWrite failed(const sqlite::Failure& f) { return {BatchWrite::Outcome::Failed, f.message}; }
BatchWrite failed_or_busy(const sqlite::Failure& f) {
    return is_busy(f.code) ? busy(f) : failed(f);
}

KeptRowsReplay replay_failure(const std::filesystem::path& file, const sqlite::Failure& f) {
    return {is_busy(f.code) ? KeptRowsReplay::Outcome::Busy : KeptRowsReplay::Outcome::Failed, file,
            0, 0, f.message};
}

// A file's failure names the reason first, so a long path cannot hide it.
std::string file_failure(const std::filesystem::path& path, const std::error_code& ec) {
    if (is_refusal(ec)) return fmt::format("{} is {}", path.string(), ec.message());
    return fmt::format("{} ({})", ec.message(), path.string());
}

Outcome<void> bind(Statement& s, int index, const std::string& value) {
    return s.bind_text(index, value);
}
Outcome<void> bind(Statement& s, int index, const std::optional<std::string>& value) {
    return value ? s.bind_text(index, *value) : s.bind_null(index);
}
Outcome<void> bind(Statement& s, int index, const std::optional<std::int64_t>& value) {
    return value ? s.bind_int64(index, *value) : s.bind_null(index);
}
Outcome<void> bind(Statement& s, int index, const std::optional<double>& value) {
    return value ? s.bind_double(index, *value) : s.bind_null(index);
}
Outcome<void> bind(Statement& s, int index, const std::optional<bool>& value) {
    return value ? s.bind_int64(index, *value ? 1 : 0) : s.bind_null(index);
}

// Binds every column as ?1, ?2, ... in the table's order; the first failure is kept.
Outcome<void> bind_row(Statement& s, const JournalRow& row) {
    Outcome<void> r;
    int index = 0;
    visit_columns(row, [&](std::string_view /*column*/, const auto& value) {
        ++index;
        if (r) r = bind(s, index, value);
    });
    return r;
}

// A stored value read back as the journal binds it; false for one of
// another storage class, which no row of the journal's holds there.
bool read(const Statement& s, int index, std::string& out) {
    if (s.column_type(index) != SQLITE_TEXT) return false;
    out = s.column_text(index);
    return true;
}
template <class T>
bool read(const Statement& s, int index, std::optional<T>& out) {
    const int type = s.column_type(index);
    if (type == SQLITE_NULL) {
        out.reset();
        return true;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (type != SQLITE_TEXT) return false;
        out = std::string(s.column_text(index));
    } else if constexpr (std::is_same_v<T, double>) {
        // A NUMERIC column keeps a whole number as an integer.
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
        out = s.column_double(index);
    } else {
        if (type != SQLITE_INTEGER) return false;
        if constexpr (std::is_same_v<T, bool>) {
            out = s.column_int64(index) != 0;
        } else {
            out = s.column_int64(index);
        }
    }
    return true;
}

// The newest row of the order the statement was run for, with the largest
// version of that order; nullopt when it has none, or one the journal could
// not have written (it never repeats such a row).
struct NewestRow {
    std::optional<JournalRow> row;
    std::optional<std::int64_t> largest_version;
};

Outcome<NewestRow> newest_row(Statement& newest, const std::string& order_id) {
    if (auto bound = newest.bind_text(1, order_id); !bound) return std::unexpected(bound.error());
    NewestRow found;
    const int code = newest.step();
    if (code == SQLITE_ROW) {
        JournalRow row;
        int index = 0;
        bool readable = true;
        visit_columns(row, [&](std::string_view /*column*/, auto& value) {
            readable = read(newest, index++, value) && readable;
        });
        if (readable) found.row = std::move(row);
        if (newest.column_type(index) != SQLITE_NULL)
            found.largest_version = newest.column_int64(index);
    }
    Outcome<void> reset = newest.reset();
    newest.clear_bindings();
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        return std::unexpected(sqlite::Failure{code, sqlite3_errstr(code)});
    }
    if (!reset) return std::unexpected(reset.error());
    return found;
}

// One execution of a bound insert; a step that returns a row counts as a failure.
Outcome<void> execute(Statement& insert) {
    const int code = insert.step();
    Outcome<void> reset = insert.reset();
    insert.clear_bindings();
    if (code == SQLITE_DONE) return reset;
    if (!reset) return reset;
    return std::unexpected(sqlite::Failure{code, sqlite3_errstr(code)});
}

std::string now_text() { return sqlite_utc_text(std::chrono::system_clock::now()); }

}  // namespace

// SQLite's own busy timeout, in the same steps, but one that also ends as
// soon as the quit stops waiting for the database.
int JournalWriter::on_busy(void* context, int count) {
    static constexpr std::array<int, 12> kDelaysMs = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto& wait = *static_cast<BusyWait*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) wait.started = now;
    if (wait.give_up->load()) return 0;
    const auto spent = now - wait.started;
    if (spent >= wait.timeout) return 0;
    const auto step = static_cast<std::size_t>(count) < kDelaysMs.size()
                          ? kDelaysMs[static_cast<std::size_t>(count)]
                          : kDelaysMs.back();
    const std::chrono::steady_clock::duration delay = std::chrono::milliseconds(step);
    std::this_thread::sleep_for(std::min(delay, wait.timeout - spent));
    return 1;
}

std::expected<JournalWriter, JournalOpenFailure> JournalWriter::open(
    const std::filesystem::path& path, const JournalTiming& timing,
    const std::atomic<bool>& give_up) {
    const auto fail = [&](const std::string& reason, bool busy = false) {
        return std::unexpected(
            JournalOpenFailure{busy, fmt::format("{} ({})", reason, path.string())});
    };
    const auto fail_sql = [&](const sqlite::Failure& f) {
        return fail(f.message, is_busy(f.code));
    };
    if (auto ec = platform::create_private_folders(path.parent_path())) return fail(ec.message());
    // SQLite would create the file 0644; the WAL and shared-memory files take
    // the mode of the database file.
    if (auto created = platform::create_private_file(path)) return fail(created.message());

    auto opened = sqlite::Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!opened) return fail_sql(opened.error());
    sqlite::Database db = std::move(*opened);
    auto wait = std::make_unique<BusyWait>(BusyWait{timing.busy_timeout, &give_up, {}});
    if (auto r = db.busy_handler(&JournalWriter::on_busy, wait.get()); !r)
        return fail_sql(r.error());
    if (auto r = db.exec("PRAGMA journal_mode=WAL;"); !r) return fail_sql(r.error());
    // Under WAL a commit without a sync still survives a crash of the program.
    if (auto r = db.exec("PRAGMA synchronous=NORMAL;"); !r) return fail_sql(r.error());
    if (auto r = prepare_orders_table(db); !r) return fail_sql(r.error());
    auto insert = db.prepare(insert_order_sql());
    if (!insert) return fail_sql(insert.error());
    auto newest = db.prepare(newest_order_row_sql());
    if (!newest) return fail_sql(newest.error());
    return JournalWriter(std::move(wait), std::move(db), std::move(*insert), std::move(*newest));
}

Outcome<void> JournalWriter::insert(JournalRow row) {
    if (row.order_id) {
        auto newest = newest_row(newest_, *row.order_id);
        if (!newest) return std::unexpected(newest.error());
        const std::optional<JournalRow>& stored = newest->row;
        if (stored && repeats(*stored, row)) return {};
        if (!row.version) {
            // The largest version cannot be passed; it is replaced instead.
            const std::int64_t largest = newest->largest_version.value_or(0);
            row.version =
                largest < std::numeric_limits<std::int64_t>::max() ? largest + 1 : largest;
        }
    }
    if (auto bound = bind_row(insert_, row); !bound) {
        insert_.clear_bindings();
        return bound;
    }
    return execute(insert_);
}

BatchWrite JournalWriter::insert_rows(const log_message::Batch& batch,
                                      const std::string& logged_at) {
    for (const SharedOrder& order : batch.orders) {
        if (auto inserted = insert(journal_row(batch.account_id, *order, logged_at)); !inserted) {
            return failed_or_busy(inserted.error());
        }
    }
    return {};
}

BatchWrite JournalWriter::write(const std::vector<const log_message::Batch*>& batches) {
    BatchWrite result;
    // IMMEDIATE takes the write lock now, so a busy database shows here,
    // before any row, and every batch can be tried again.
    if (auto begun = db_.exec("BEGIN IMMEDIATE;"); !begun) {
        if (is_busy(begun.error().code)) return busy(begun.error());
        return {BatchWrite::Outcome::Failed, begun.error().message, 1};
    }
    const std::string logged_at = now_text();
    for (const log_message::Batch* batch : batches) {
        BatchWrite inserted = insert_rows(*batch, logged_at);
        if (inserted.outcome == BatchWrite::Outcome::Busy) {
            (void)db_.exec("ROLLBACK;");
            return inserted;
        }
        if (inserted.outcome == BatchWrite::Outcome::Failed) {
            // Some failures (a full disk) end the whole transaction.
            if (db_.autocommit()) return retry_alone(batches, inserted.error);
            if (result.error.empty()) result = {BatchWrite::Outcome::Failed, inserted.error};
        }
    }
    if (auto committed = db_.exec("COMMIT;"); !committed) {
        (void)db_.exec("ROLLBACK;");
        if (is_busy(committed.error().code)) return busy(committed.error());
        return retry_alone(batches, committed.error().message);
    }
    result.done = batches.size();
    return result;
}

BatchWrite JournalWriter::retry_alone(const std::vector<const log_message::Batch*>& batches,
                                      const std::string& error) {
    if (batches.size() == 1) return {BatchWrite::Outcome::Failed, error, 1};
    return write_each(batches);
}

BatchWrite JournalWriter::write_each(const std::vector<const log_message::Batch*>& batches) {
    BatchWrite result;
    for (const log_message::Batch* batch : batches) {
        BatchWrite one = write({batch});
        if (one.outcome == BatchWrite::Outcome::Busy) {
            if (!result.error.empty()) one.error = result.error;
            one.done = result.done;
            return one;
        }
        if (one.outcome == BatchWrite::Outcome::Failed && result.error.empty()) {
            result.outcome = BatchWrite::Outcome::Failed;
            result.error = one.error;
        }
        ++result.done;
    }
    return result;
}

KeptRowsReplay JournalWriter::replay(const std::filesystem::path& kept_file) {
    // The write lock first, so the file's lock is held only while the rows go in.
    if (auto begun = db_.exec("BEGIN IMMEDIATE;"); !begun)
        return replay_failure(kept_file, begun.error());
    auto file =
        KeptRowsFile::open(kept_file, KeptRowsFile::Create::No, std::chrono::milliseconds(0));
    if (!file) {
        (void)db_.exec("ROLLBACK;");
        const std::error_code error = file.error();
        // Gone, or another program has it: that program writes its rows.
        if (error == std::errc::no_such_file_or_directory || error == KeptFileRefusal::Locked)
            return {.file = kept_file};
        return {KeptRowsReplay::Outcome::Failed, kept_file, 0, 0, file_failure(kept_file, error)};
    }
    KeptRowsReplay result = replay_locked(*file);
    if (result.outcome != KeptRowsReplay::Outcome::Written) {
        (void)db_.exec("ROLLBACK;");
        return result;
    }
    if (auto committed = db_.exec("COMMIT;"); !committed) {
        (void)db_.exec("ROLLBACK;");
        return replay_failure(kept_file, committed.error());
    }
    if (auto removed = file->remove()) result.error = file_failure(kept_file, removed);
    return result;
}

KeptRowsReplay JournalWriter::replay_locked(KeptRowsFile& file) {
    KeptRowsReplay result{KeptRowsReplay::Outcome::Written, file.path(), 0, 0, {}};
    std::size_t lines = 0;
    const std::error_code read = file.read_lines([&](std::string_view line) {
        if (++lines % kReplayRowsBetweenChecks == 0 && busy_wait_->give_up->load()) {
            result.outcome = KeptRowsReplay::Outcome::Stopped;
            return false;
        }
        if (line.empty()) return true;
        std::optional<JournalRow> kept = read_kept_row(line);
        if (!kept) {
            ++result.unreadable;
            return true;
        }
        if (auto inserted = insert(std::move(*kept)); !inserted) {
            result = replay_failure(file.path(), inserted.error());
            return false;
        }
        ++result.rows;
        return true;
    });
    if (read)
        return {KeptRowsReplay::Outcome::Failed, file.path(), 0, 0,
                file_failure(file.path(), read)};
    return result;
}

}  // namespace ostrelin::tui
