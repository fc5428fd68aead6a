#pragma once
// The order journal: a thread per connection ("order-logger") that writes
// every order update it is sent into the SQLite table `orders`.

#include <chrono>
#include <expected>
#include <filesystem>
#include <future>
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

// Opens the journal and writes batches until Stop or until the channel is
// closed and drained. The error text tells why set-up failed.
std::expected<void, std::string> run_order_logger(const std::filesystem::path& path,
                                                  Receiver<OrderLogMessage>& messages);

// The thread body: run_order_logger with its result discarded.
void order_logger_thread(Receiver<OrderLogMessage> messages, std::filesystem::path path);

// Tells when a journal thread has ended (its database closed).
class JournalCompletion {
public:
    explicit JournalCompletion(std::shared_future<void> finished) : finished_(std::move(finished)) {}
    // True once the thread has ended, waiting at most `limit`.
    bool wait_finished(std::chrono::milliseconds limit) const;

private:
    std::shared_future<void> finished_;
};

struct OrderLogger {
    Sender<OrderLogMessage> sender;
    JournalCompletion completion;
};

// Starts a detached "order-logger" thread on `path`. The error is
// "Failed to spawn order-logger thread: {}" with the system's text.
std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path);

}  // namespace ostrelin::tui
