#include "journal/detail/journal_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include <fmt/format.h>

#include "journal/detail/journal_row.hpp"
#include "journal/detail/kept_rows_file.hpp"
#include "journal/journal_schema.hpp"
#include "platform/private_file.hpp"

namespace ostrelin::tui {

namespace {

using sqlite::Outcome;
using sqlite::Statement;

bool is_busy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

BatchWrite busy(const sqlite::Failure& f) { return {BatchWrite::Outcome::Busy, f.message}; }
BatchWrite failed(const sqlite::Failure& f) { return {BatchWrite::Outcome::Failed, f.message}; }
BatchWrite failed_or_busy(const sqlite::Failure& f) {
    return is_busy(f.code) ? busy(f) : failed(f);
}

KeptRowsReplay replay_failure(const sqlite::Failure& f) {
    return {is_busy(f.code) ? KeptRowsReplay::Outcome::Busy : KeptRowsReplay::Outcome::Failed, 0, 0,
            f.message};
}

// A file's failure names the reason first, so a long path cannot hide it.
std::string file_failure(const std::filesystem::path& path, const std::error_code& ec) {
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

// Binds the 17 columns as ?1 to ?17; the first failure is kept.
Outcome<void> bind_row(Statement& s, const JournalRow& row) {
    Outcome<void> r;
    int index = 0;
    visit_columns(row, [&](const char* /*column*/, const auto& value) {
        ++index;
        if (r) r = bind(s, index, value);
    });
    return r;
}

// One execution of a bound insert; a step that returns a row counts as a failure.
Outcome<void> execute(Statement& insert) {
    const int code = insert.step();
    Outcome<void> reset = insert.reset();
    if (code == SQLITE_DONE) return reset;
    if (!reset) return reset;
    return std::unexpected(sqlite::Failure{code, sqlite3_errstr(code)});
}

Outcome<void> insert_order(Statement& insert, const std::string& account_id, const Order& order) {
    if (auto bound = bind_row(insert, journal_row(account_id, order)); !bound) return bound;
    return execute(insert);
}

Outcome<void> insert_kept(Statement& insert, const KeptRow& kept) {
    Outcome<void> bound = bind_row(insert, kept.row);
    if (bound) bound = insert.bind_text(18, kept.logged_at);
    if (!bound) return bound;
    return execute(insert);
}

BatchWrite insert_rows(Statement& insert, const log_message::Batch& batch) {
    for (const Order& order : batch.orders) {
        if (auto inserted = insert_order(insert, batch.account_id, order); !inserted) {
            return failed_or_busy(inserted.error());
        }
    }
    return {};
}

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

std::expected<JournalWriter, std::string> JournalWriter::open(const std::filesystem::path& path,
                                                              const JournalTiming& timing,
                                                              const std::atomic<bool>& give_up) {
    const auto fail = [&](const std::string& reason) {
        return std::unexpected(fmt::format("{} ({})", reason, path.string()));
    };
    if (auto ec = platform::create_private_folders(path.parent_path())) return fail(ec.message());
    // SQLite would create the file 0644; the WAL and shared-memory files take
    // the mode of the database file.
    if (auto created = platform::create_private_file(path)) return fail(created.message());

    auto opened = sqlite::Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!opened) return fail(opened.error().message);
    auto wait = std::make_unique<BusyWait>(BusyWait{timing.busy_timeout, &give_up, {}});
    JournalWriter writer(std::move(wait), std::move(*opened));
    sqlite::Database& db = writer.db_;
    if (auto r = db.busy_handler(&JournalWriter::on_busy, writer.busy_wait_.get()); !r)
        return fail(r.error().message);
    if (auto r = db.exec("PRAGMA journal_mode=WAL;"); !r) return fail(r.error().message);
    // Under WAL a commit without a sync still survives a crash of the program.
    if (auto r = db.exec("PRAGMA synchronous=NORMAL;"); !r) return fail(r.error().message);
    if (auto r = db.exec(std::string(create_orders_table_sql)); !r) return fail(r.error().message);
    return writer;
}

sqlite::Statement* JournalWriter::prepare(BatchWrite& result) {
    if (insert_) return &*insert_;
    auto prepared = db_.prepare(insert_order_sql);
    if (!prepared) {
        result = failed_or_busy(prepared.error());
        return nullptr;
    }
    return &insert_.emplace(std::move(*prepared));
}

BatchWrite JournalWriter::write(const std::vector<const log_message::Batch*>& batches) {
    BatchWrite result;
    // A statement that cannot be prepared skips the batch it was needed for.
    sqlite::Statement* const insert = prepare(result);
    if (insert == nullptr) {
        if (result.outcome == BatchWrite::Outcome::Failed) result.done = 1;
        return result;
    }
    // IMMEDIATE takes the write lock now, so a busy database shows here,
    // before any row, and every batch can be tried again.
    if (auto begun = db_.exec("BEGIN IMMEDIATE;"); !begun) {
        if (is_busy(begun.error().code)) return busy(begun.error());
        return {BatchWrite::Outcome::Failed, begun.error().message, 1};
    }
    for (const log_message::Batch* batch : batches) {
        BatchWrite inserted = insert_rows(*insert, *batch);
        insert->clear_bindings();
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
    std::error_code ec;
    if (!std::filesystem::exists(kept_file, ec)) return {};
    // The write lock first, so the file's lock is held only while the rows go in.
    if (auto begun = db_.exec("BEGIN IMMEDIATE;"); !begun) return replay_failure(begun.error());
    auto file = KeptRowsFile::open(kept_file, false, std::chrono::milliseconds(0));
    if (!file) {
        (void)db_.exec("ROLLBACK;");
        const std::error_code error = file.error();
        // Gone, or another program has it: that program writes its rows.
        if (error == std::errc::no_such_file_or_directory ||
            error == std::errc::resource_unavailable_try_again)
            return {};
        return {KeptRowsReplay::Outcome::Failed, 0, 0, file_failure(kept_file, error)};
    }
    KeptRowsReplay result = replay_locked(*file, kept_file);
    if (result.outcome != KeptRowsReplay::Outcome::Written) {
        (void)db_.exec("ROLLBACK;");
        return result;
    }
    if (auto committed = db_.exec("COMMIT;"); !committed) {
        (void)db_.exec("ROLLBACK;");
        return replay_failure(committed.error());
    }
    if (auto removed = file->remove()) result.error = file_failure(kept_file, removed);
    return result;
}

KeptRowsReplay JournalWriter::replay_locked(KeptRowsFile& file, const std::filesystem::path& path) {
    auto text = file.read_all();
    if (!text) return {KeptRowsReplay::Outcome::Failed, 0, 0, file_failure(path, text.error())};
    auto prepared = db_.prepare(insert_kept_order_sql);
    if (!prepared) return replay_failure(prepared.error());
    KeptRowsReplay result{KeptRowsReplay::Outcome::Written, 0, 0, {}};
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty()) continue;
        const std::optional<KeptRow> kept = read_kept_row(line);
        if (!kept) {
            ++result.unreadable;
            continue;
        }
        if (auto inserted = insert_kept(*prepared, *kept); !inserted) {
            return replay_failure(inserted.error());
        }
        ++result.rows;
    }
    return result;
}

}  // namespace ostrelin::tui
