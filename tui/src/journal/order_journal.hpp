#pragma once
// The order journal: a thread per connection ("order-logger") that writes
// every order update it is sent into the SQLite table `orders`.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

namespace log_message {
struct Batch {
    std::string account_id;
    std::vector<Order> orders;
};
struct Stop {};
}  // namespace log_message

using OrderLogMessage = std::variant<log_message::Batch, log_message::Stop>;

// $HOME (or "." when unset or not UTF-8) / .local/share/ostrelin/orders.db
std::filesystem::path order_journal_path();

// Sends a copy of a non-empty list as one Batch; a gone thread drops it silently.
void send_orders_to_logger(const Sender<OrderLogMessage>& logger, const std::string& account_id,
                           const std::vector<Order>& orders);

class JournalHealth;

// Rows kept while the database is held by another connection; beyond this
// the oldest are dropped and counted.
inline constexpr std::size_t kMaxPendingRows = 100'000;

// After Stop, how long a busy database is tried before the rows still
// waiting are given up.
inline constexpr std::chrono::seconds kBusyRetryAfterStop{30};

// Opens the journal and writes batches until Stop or until the channel is
// closed and drained. Batches already queued share a transaction; each keeps
// its own failure rule (a failed row skips the rest of its batch only). A
// busy database keeps its rows and is tried again, in order. The first set-up
// or write failure goes to `health`; the error text tells why set-up failed.
std::expected<void, std::string> run_order_logger(const std::filesystem::path& path,
                                                  Receiver<OrderLogMessage>& messages,
                                                  JournalHealth& health);

// Tells when a journal thread has ended (its database closed), and what it
// failed at.
class JournalCompletion {
public:
    JournalCompletion(std::shared_future<void> finished, std::shared_ptr<JournalHealth> health)
        : finished_(std::move(finished)), health_(std::move(health)) {}
    // True once the thread has ended, waiting at most `limit`.
    bool wait_finished(std::chrono::milliseconds limit) const;
    // The thread's first failure, handed out once.
    std::optional<std::string> take_error() const;

private:
    std::shared_future<void> finished_;
    std::shared_ptr<JournalHealth> health_;
};

struct OrderLogger {
    Sender<OrderLogMessage> sender;
    JournalCompletion completion;
};

// Starts an "order-logger" thread on `path`; join_all_threads waits for it. The error is
// "Failed to spawn order-logger thread: {}" with the system's text.
std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path);

}  // namespace ostrelin::tui
