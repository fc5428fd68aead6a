#include "journal/order_journal.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include "journal/journal_schema.hpp"
#include "journal/order_json.hpp"
#include "journal/sqlite.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

using sqlite::Outcome;
using sqlite::Statement;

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

bool bind_order(Statement& s, const std::string& account_id, const Order& o) {
    return s.bind_text(1, account_id) &&
           bind(s, 2, o.orderId) &&
           bind(s, 3, o.orderChainId) &&
           bind(s, 4, o.version) &&
           bind(s, 5, o.instrument) &&
           bind(s, 6, o.side) &&
           bind(s, 7, o.type) &&
           bind(s, 8, o.status) &&
           bind(s, 9, o.finalStatus) &&
           bind(s, 10, o.quantity) &&
           bind(s, 11, o.limitPrice) &&
           bind(s, 12, o.averagePrice) &&
           bind(s, 13, o.filledQuantity) &&
           bind(s, 14, o.tif) &&
           bind(s, 15, o.issueTime) &&
           bind(s, 16, o.transactionTime) &&
           s.bind_text(17, order_raw_json(o));
}

// One insert in SQLite's own automatic transaction.
bool insert_order(Statement& insert, const std::string& account_id, const Order& order) {
    const bool bound = bind_order(insert, account_id, order);
    const bool done = bound && insert.step() == SQLITE_DONE;
    const bool reset = insert.reset().has_value();
    return done && reset;
}

// The insert is prepared on first use and kept for the connection's life; a
// batch that finds no statement and cannot prepare one is skipped. The first
// failed insert drops the rest of its batch.
void write_batch(sqlite::Database& db, std::optional<Statement>& insert,
                 const log_message::Batch& batch) {
    if (!insert) {
        auto prepared = db.prepare(insert_order_sql);
        if (!prepared) return;
        insert = std::move(*prepared);
    }
    for (const Order& order : batch.orders) {
        if (!insert_order(*insert, batch.account_id, order)) break;
    }
    insert->clear_bindings();
}

}  // namespace

std::filesystem::path order_journal_path() {
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home != nullptr && is_valid_utf8(home) ? home : ".";
    return base / ".local" / "share" / "ostrelin" / "orders.db";
}

void send_orders_to_logger(const Sender<OrderLogMessage>& logger, const std::string& account_id,
                           const std::vector<Order>& orders) {
    if (orders.empty()) return;
    logger.send(log_message::Batch{account_id, orders});
}

std::expected<void, std::string> run_order_logger(const std::filesystem::path& path,
                                                  Receiver<OrderLogMessage>& messages) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());

    const auto fail = [](const sqlite::Failure& f) {
        return std::unexpected(fmt::format("{} (code {})", f.message, f.code));
    };
    auto opened = sqlite::Database::open(
        path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!opened) return fail(opened.error());
    sqlite::Database db = std::move(*opened);
    if (auto r = db.busy_timeout(5000); !r) return fail(r.error());
    if (auto r = db.exec("PRAGMA journal_mode=WAL;"); !r) return fail(r.error());
    if (auto r = db.exec(std::string(create_orders_table_sql)); !r) return fail(r.error());

    std::optional<Statement> insert;
    while (std::optional<OrderLogMessage> message = messages.recv()) {
        if (std::holds_alternative<log_message::Stop>(*message)) break;
        write_batch(db, insert, std::get<log_message::Batch>(*message));
    }
    return {};
}

void order_logger_thread(Receiver<OrderLogMessage> messages, std::filesystem::path path) {
    (void)run_order_logger(path, messages);
}

bool JournalCompletion::wait_finished(std::chrono::milliseconds limit) const {
    return finished_.wait_for(limit) == std::future_status::ready;
}

std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path) {
    auto [sender, receiver] = make_channel<OrderLogMessage>();
    std::promise<void> finished;
    JournalCompletion completion(finished.get_future().share());
    try {
        std::thread([messages = std::move(receiver), path = std::move(path),
                     finished = std::move(finished)]() mutable {
            pthread_setname_np(pthread_self(), "order-logger");
            // The receiver and the database are released before completion is told.
            order_logger_thread(std::move(messages), std::move(path));
            finished.set_value();
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("Failed to spawn order-logger thread: {}", e.what()));
    }
    return OrderLogger{std::move(sender), std::move(completion)};
}

}  // namespace ostrelin::tui
