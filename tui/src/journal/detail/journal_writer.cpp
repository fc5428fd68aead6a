#include "journal/detail/journal_writer.hpp"

#include <cstdint>
#include <system_error>

#include <sqlite3.h>

#include <fmt/format.h>

#include "journal/journal_schema.hpp"
#include "journal/order_json.hpp"
#include "platform/private_file.hpp"

namespace ostrelin::tui {

namespace {

using sqlite::Outcome;
using sqlite::Statement;

// Each attempt waits this long for another connection's lock before the
// batch is kept for the next attempt.
constexpr int kBusyTimeoutMs = 5000;

bool is_busy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

BatchWrite busy() { return {BatchWrite::Outcome::Busy, {}}; }
BatchWrite failed(const sqlite::Failure& f) { return {BatchWrite::Outcome::Failed, f.message}; }
BatchWrite failed_or_busy(const sqlite::Failure& f) { return is_busy(f.code) ? busy() : failed(f); }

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

Outcome<void> bind_order(Statement& s, const std::string& account_id, const Order& o) {
    Outcome<void> r = s.bind_text(1, account_id);
    const auto next = [&r](Outcome<void> bound) {
        if (r) r = std::move(bound);
    };
    next(bind(s, 2, o.orderId));
    next(bind(s, 3, o.orderChainId));
    next(bind(s, 4, o.version));
    next(bind(s, 5, o.instrument));
    next(bind(s, 6, o.side));
    next(bind(s, 7, o.type));
    next(bind(s, 8, o.status));
    next(bind(s, 9, o.finalStatus));
    next(bind(s, 10, o.quantity));
    next(bind(s, 11, o.limitPrice));
    next(bind(s, 12, o.averagePrice));
    next(bind(s, 13, o.filledQuantity));
    next(bind(s, 14, o.tif));
    next(bind(s, 15, o.issueTime));
    next(bind(s, 16, o.transactionTime));
    next(s.bind_text(17, order_raw_json(o)));
    return r;
}

// One execution of the insert; a step that returns a row counts as a failure.
Outcome<void> insert_order(Statement& insert, const std::string& account_id, const Order& order) {
    if (auto bound = bind_order(insert, account_id, order); !bound) return bound;
    const int code = insert.step();
    Outcome<void> reset = insert.reset();
    if (code == SQLITE_DONE) return reset;
    if (!reset) return reset;
    return std::unexpected(sqlite::Failure{code, sqlite3_errstr(code)});
}

}  // namespace

std::expected<JournalWriter, std::string> JournalWriter::open(const std::filesystem::path& path) {
    const auto fail = [&](const std::string& reason) {
        return std::unexpected(fmt::format("{}: {}", path.string(), reason));
    };
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
    // SQLite would create the file 0644; the WAL and shared-memory files take
    // the mode of the database file.
    if (auto created = platform::create_private_file(path)) return fail(created.message());

    auto opened = sqlite::Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                            SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!opened) return fail(opened.error().message);
    sqlite::Database db = std::move(*opened);
    if (auto r = db.busy_timeout(kBusyTimeoutMs); !r) return fail(r.error().message);
    if (auto r = db.exec("PRAGMA journal_mode=WAL;"); !r) return fail(r.error().message);
    // Under WAL a commit without a sync still survives a crash of the program.
    if (auto r = db.exec("PRAGMA synchronous=NORMAL;"); !r) return fail(r.error().message);
    if (auto r = db.exec(std::string(create_orders_table_sql)); !r) return fail(r.error().message);
    return JournalWriter(std::move(db));
}

bool JournalWriter::prepare(BatchWrite& result) {
    if (insert_) return true;
    auto prepared = db_.prepare(insert_order_sql);
    if (!prepared) {
        result = failed_or_busy(prepared.error());
        return false;
    }
    insert_ = std::move(*prepared);
    return true;
}

BatchWrite JournalWriter::write(const std::vector<const log_message::Batch*>& batches) {
    BatchWrite result;
    // A statement that cannot be prepared skips the batch it was needed for.
    if (!prepare(result)) {
        if (result.outcome == BatchWrite::Outcome::Failed) result.done = 1;
        return result;
    }
    // IMMEDIATE takes the write lock now, so a busy database shows here,
    // before any row, and every batch can be tried again.
    if (auto begun = db_.exec("BEGIN IMMEDIATE;"); !begun) {
        if (is_busy(begun.error().code)) return busy();
        return {BatchWrite::Outcome::Failed, begun.error().message, 1};
    }
    for (const log_message::Batch* batch : batches) {
        BatchWrite inserted = insert_rows(*batch);
        insert_->clear_bindings();
        if (inserted.outcome == BatchWrite::Outcome::Busy) {
            (void)db_.exec("ROLLBACK;");
            return busy();
        }
        if (inserted.outcome == BatchWrite::Outcome::Failed) {
            // Some failures (a full disk) end the whole transaction.
            if (db_.autocommit()) return retry_alone(batches, inserted.error);
            if (result.error.empty()) result = {BatchWrite::Outcome::Failed, inserted.error};
        }
    }
    if (auto committed = db_.exec("COMMIT;"); !committed) {
        (void)db_.exec("ROLLBACK;");
        if (is_busy(committed.error().code)) return busy();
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
            one.error = result.error;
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

BatchWrite JournalWriter::insert_rows(const log_message::Batch& batch) {
    for (const Order& order : batch.orders) {
        if (auto inserted = insert_order(*insert_, batch.account_id, order); !inserted) {
            return failed_or_busy(inserted.error());
        }
    }
    return {};
}

}  // namespace ostrelin::tui
