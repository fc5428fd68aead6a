#include "journal/order_journal.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>

#include <pthread.h>

#include <fmt/format.h>

#include "join_handle.hpp"
#include "journal/detail/journal_health.hpp"
#include "journal/detail/journal_writer.hpp"
#include "journal/detail/pending_batches.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

// Batches already queued share one transaction up to this many rows.
constexpr std::size_t kRowsPerTransaction = 1000;

// Moves what the channel holds into `pending` without waiting; false once
// Stop was read or the channel is closed and empty.
bool take_queued(Receiver<OrderLogMessage>& messages, PendingBatches& pending) {
    OrderLogMessage message;
    for (;;) {
        switch (messages.try_recv(message)) {
            case TryRecv::Empty: return true;
            case TryRecv::Closed: return false;
            case TryRecv::Value:
                if (std::holds_alternative<log_message::Stop>(message)) return false;
                pending.push(std::get<log_message::Batch>(std::move(message)));
        }
    }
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
                                                  Receiver<OrderLogMessage>& messages,
                                                  JournalHealth& health) {
    auto opened = JournalWriter::open(path);
    if (!opened) {
        health.report(opened.error());
        return std::unexpected(opened.error());
    }
    JournalWriter writer = std::move(*opened);

    PendingBatches pending(kMaxPendingRows);
    bool reading = true;
    std::optional<std::chrono::steady_clock::time_point> give_up_at;
    std::size_t dropped_reported = 0;
    for (;;) {
        if (reading && pending.empty()) {
            std::optional<OrderLogMessage> message = messages.recv();
            if (!message || std::holds_alternative<log_message::Stop>(*message)) {
                reading = false;
            } else {
                pending.push(std::get<log_message::Batch>(std::move(*message)));
            }
        }
        if (reading) reading = take_queued(messages, pending);
        if (pending.dropped() > dropped_reported) {
            dropped_reported = pending.dropped();
            health.report(
                fmt::format("database is locked; {} order rows dropped", dropped_reported));
        }
        if (!reading && !give_up_at)
            give_up_at = std::chrono::steady_clock::now() + kBusyRetryAfterStop;
        if (pending.empty()) {
            if (!reading) break;
            continue;
        }

        const BatchWrite written = writer.write(pending.front_group(kRowsPerTransaction));
        if (!written.error.empty()) health.report(written.error);
        pending.pop(written.done);
        if (written.outcome == BatchWrite::Outcome::Busy && !reading &&
            std::chrono::steady_clock::now() >= *give_up_at) {
            health.report(fmt::format("database is locked; {} order rows dropped",
                                      pending.dropped() + pending.rows()));
            break;
        }
    }
    return {};
}

bool JournalCompletion::wait_finished(std::chrono::milliseconds limit) const {
    return finished_.wait_for(limit) == std::future_status::ready;
}

std::optional<std::string> JournalCompletion::take_error() const { return health_->take(); }

std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path) {
    auto [sender, receiver] = make_channel<OrderLogMessage>();
    std::promise<void> finished;
    auto health = std::make_shared<JournalHealth>();
    JournalCompletion completion(finished.get_future().share(), health);
    try {
        JoinHandle::spawn([messages = std::move(receiver), path = std::move(path), health,
                           finished = std::move(finished)]() mutable {
            pthread_setname_np(pthread_self(), "order-logger");
            {
                // The receiver and the database are released before completion is told.
                Receiver<OrderLogMessage> owned = std::move(messages);
                (void)run_order_logger(path, owned, *health);
            }
            finished.set_value();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("Failed to spawn order-logger thread: {}", e.what()));
    }
    return OrderLogger{std::move(sender), std::move(completion)};
}

}  // namespace ostrelin::tui
