#include "journal/order_journal.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>

#include <pthread.h>

#include <fmt/format.h>

#include "join_handle.hpp"
#include "journal/detail/journal_health.hpp"
#include "journal/detail/journal_writer.hpp"
#include "journal/detail/kept_rows_file.hpp"
#include "journal/detail/pending_batches.hpp"
#include "journal/detail/row_keeper.hpp"
#include "util/free_memory.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

// Batches already queued share one transaction up to this many rows.
constexpr std::size_t kRowsPerTransaction = 1000;
// This many rows written since the journal last waited make a burst, whose
// cached pages go back once the queue is empty.
constexpr std::size_t kBurstRows = 1000;

ReceivedBatch received_now(log_message::Batch batch) {
    return {std::move(batch), std::chrono::system_clock::now()};
}

// Moves what the channel holds into `pending` without waiting; false once
// Stop was read or the channel is closed and empty. Rows beyond the bound
// are kept for `reason`.
bool take_queued(Receiver<OrderLogMessage>& messages, PendingBatches& pending, RowKeeper& keeper,
                 const std::string& reason) {
    OrderLogMessage message;
    for (;;) {
        switch (messages.try_recv(message)) {
            case TryRecv::Empty: return true;
            case TryRecv::Closed: return false;
            case TryRecv::Value:
                if (std::holds_alternative<log_message::Stop>(message)) return false;
                keeper.keep(
                    pending.push(received_now(std::get<log_message::Batch>(std::move(message)))),
                    reason);
        }
    }
}

// A journal that cannot be opened still keeps every row it is sent.
void keep_everything(Receiver<OrderLogMessage>& messages, RowKeeper& keeper,
                     const std::string& reason) {
    for (;;) {
        std::optional<OrderLogMessage> message = messages.recv();
        if (!message || std::holds_alternative<log_message::Stop>(*message)) return;
        keeper.keep({received_now(std::get<log_message::Batch>(std::move(*message)))}, reason);
    }
}

// Says what came of one kept-rows file; false when it is still to be
// written (the database busy, or the quit came first).
bool report_replay(const KeptRowsReplay& replay, JournalHealth& health) {
    switch (replay.outcome) {
        case KeptRowsReplay::Outcome::None: break;
        case KeptRowsReplay::Outcome::Busy:
        case KeptRowsReplay::Outcome::Stopped: return false;
        case KeptRowsReplay::Outcome::Failed:
            health.note(fmt::format("Kept journal rows were not written: {}", replay.error));
            break;
        case KeptRowsReplay::Outcome::Written:
            if (!replay.error.empty()) {
                health.note(fmt::format("Kept journal rows were written, but their file stays: {}",
                                        replay.error));
            }
            break;
    }
    if (replay.unreadable > 0) {
        health.note(fmt::format("{} unreadable lines of {} were skipped", replay.unreadable,
                                replay.file.string()));
    }
    return true;
}

// Opens the journal and writes the rows earlier runs kept, before any row of
// this run. Busy while the database, or a replay, waits for another program.
std::expected<JournalWriter, JournalOpenFailure> open_journal(const std::filesystem::path& path,
                                                              const JournalTiming& timing,
                                                              const std::atomic<bool>& give_up,
                                                              JournalHealth& health) {
    auto writer = JournalWriter::open(path, timing, give_up);
    if (!writer) return writer;
    for (const std::filesystem::path& file : kept_rows_files(path)) {
        const KeptRowsReplay replay = writer->replay(file);
        if (!report_replay(replay, health)) {
            return std::unexpected(JournalOpenFailure{true, replay.error});
        }
    }
    return writer;
}

// The journal thread's body: writes until the stop or the give-up, then tells completion.
void order_logger_thread(Receiver<OrderLogMessage>&& messages, const std::filesystem::path& path,
                         JournalHealth& health, const std::atomic<bool>& give_up,
                         const JournalTiming& timing, std::promise<void>& finished) {
    pthread_setname_np(pthread_self(), "order-logger");
    {
        // The receiver and the database are released before completion is told.
        Receiver<OrderLogMessage> owned = std::move(messages);
        (void)run_order_logger(path, owned, health, give_up, timing);
    }
    finished.set_value();
}

// What opening the journal left the logger to do.
struct Opening {
    // Opened, or still busy and waiting: the loop goes on unless `stop`.
    bool stop = false;
    // It cannot be opened: the logger ends with this error.
    std::optional<std::string> failed;
};

}  // namespace

std::filesystem::path order_journal_path() {
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home != nullptr && is_valid_utf8(home) ? home : ".";
    return base / ".local" / "share" / "ostrelin" / "orders.db";
}

void send_orders_to_logger(const Sender<OrderLogMessage>& logger, const std::string& account_id,
                           const std::vector<SharedOrder>& orders) {
    if (orders.empty()) return;
    logger.send(log_message::Batch{account_id, orders});
}

std::expected<void, std::string> run_order_logger(
    const std::filesystem::path& path, Receiver<OrderLogMessage>& messages, JournalHealth& health,
    const std::atomic<bool>& give_up, const JournalTiming& timing, std::size_t max_pending_rows) {
    RowKeeper keeper(path, health, timing.kept_file_lock_wait);
    PendingBatches pending(max_pending_rows);
    // Opened, its kept rows written, before the first row goes in; tried
    // again, as a busy write is, while the database is held.
    std::optional<JournalWriter> writer;
    // Why the rows still waiting are not in the database; empty while writes succeed.
    std::string failure;
    const auto reason = [&](std::string_view otherwise) {
        return failure.empty() ? std::string(otherwise) : failure;
    };
    bool reading = true;
    std::size_t burst_rows = 0;
    std::optional<std::chrono::steady_clock::time_point> give_up_at;
    const auto busy = [&](const std::string& error) {
        failure = error;
        health.failed(error);
        // The bound is set exactly when reading has stopped.
        if (give_up_at && std::chrono::steady_clock::now() >= *give_up_at) {
            keeper.keep(pending.take_all(), failure);
            return true;
        }
        return false;
    };
    // A lambda of its own, so that the loop stays small enough for the
    // optional-access analysis to finish.
    const auto open_writer = [&](std::optional<JournalWriter>& opened_writer) {
        auto opened = open_journal(path, timing, give_up, health);
        if (opened) {
            opened_writer.emplace(std::move(*opened));
            failure.clear();
            health.written();
            return Opening{};
        }
        if (!opened.error().busy) {
            health.failed(opened.error().error);
            keeper.keep(pending.take_all(), opened.error().error);
            if (reading) keep_everything(messages, keeper, opened.error().error);
            return Opening{.failed = opened.error().error};
        }
        return Opening{.stop = !give_up.load() && busy(opened.error().error)};
    };
    for (;;) {
        if (give_up.load()) {
            if (reading) take_queued(messages, pending, keeper, reason("not written before quit"));
            keeper.keep(pending.take_all(), reason("not written before quit"));
            break;
        }
        // First of all, so that even a connection that ends at once writes
        // the rows earlier runs kept.
        if (!writer) {
            const Opening opening = open_writer(writer);
            if (opening.failed) return std::unexpected(*opening.failed);
            if (opening.stop) break;
        }
        if (reading && pending.empty() && writer) {
            if (burst_rows >= kBurstRows) {
                writer->release_cache();
                hand_back_free_memory();
            }
            burst_rows = 0;
            std::optional<OrderLogMessage> message = messages.recv();
            if (!message || std::holds_alternative<log_message::Stop>(*message)) {
                reading = false;
            } else {
                keeper.keep(
                    pending.push(received_now(std::get<log_message::Batch>(std::move(*message)))),
                    reason("the journal fell behind"));
            }
        }
        if (reading)
            reading = take_queued(messages, pending, keeper, reason("the journal fell behind"));
        if (!reading && !give_up_at)
            give_up_at = std::chrono::steady_clock::now() + timing.retry_after_stop;
        if (pending.empty()) {
            if (!reading) break;
            continue;
        }
        if (!writer) continue;

        const BatchWrite written = writer->write(pending.front_group(kRowsPerTransaction));
        const std::size_t rows_before = pending.rows();
        pending.pop(written.done);
        burst_rows += rows_before - pending.rows();
        switch (written.outcome) {
            case BatchWrite::Outcome::Written:
                failure.clear();
                health.written();
                break;
            case BatchWrite::Outcome::Failed:
                failure = written.error;
                health.failed(written.error);
                break;
            case BatchWrite::Outcome::Busy:
                if (busy(written.error)) return {};
                break;
        }
    }
    return {};
}

bool JournalCompletion::wait_finished(std::chrono::milliseconds limit) const {
    return finished_.wait_for(limit) == std::future_status::ready;
}

void JournalCompletion::give_up() const { give_up_->store(true); }

bool JournalCompletion::recording() const { return health_->recording(); }

bool JournalCompletion::take_resumed() const { return health_->take_resumed(); }

std::optional<std::string> JournalCompletion::take_error() const { return health_->take_failure(); }

std::optional<std::string> JournalCompletion::take_note() const { return health_->take_note(); }

std::vector<std::string> JournalCompletion::summary() const { return health_->summary(); }

std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path,
                                                                  JournalTiming timing) {
    auto [sender, receiver] = make_channel<OrderLogMessage>();
    std::promise<void> finished;
    auto health = std::make_shared<JournalHealth>();
    auto give_up = std::make_shared<std::atomic<bool>>(false);
    JournalCompletion completion(finished.get_future().share(), health, give_up);
    auto thread = JoinHandle::spawn([messages = std::move(receiver), path = std::move(path), health,
                                     give_up, timing, finished = std::move(finished)]() mutable {
        order_logger_thread(std::move(messages), path, *health, *give_up, timing, finished);
    });
    if (!thread) {
        return std::unexpected(
            fmt::format("Failed to spawn order-logger thread: {}", thread.error().message()));
    }
    return OrderLogger{std::move(sender), std::move(completion)};
}

}  // namespace ostrelin::tui
