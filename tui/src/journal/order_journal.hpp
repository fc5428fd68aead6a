#pragma once
// The order journal: a thread per connection ("order-logger") that writes
// every order update it is sent into the SQLite table `orders`, and keeps
// the rows it cannot write in a file beside it for the next start.

#include <atomic>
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

#include "journal/journal_timing.hpp"
#include "state.hpp"
#include "util/channel.hpp"

namespace ostrelin::tui {

namespace log_message {
// The orders themselves, shared with the order map: a big list is never
// copied to be written.
struct Batch {
    std::string account_id;
    std::vector<SharedOrder> orders;
};
struct Stop {};
}  // namespace log_message

using OrderLogMessage = std::variant<log_message::Batch, log_message::Stop>;

// $HOME (or "." when unset or not UTF-8) / .local/share/ostrelin/orders.db
std::filesystem::path order_journal_path();

// Sends a non-empty list as one Batch; a gone thread drops it silently.
void send_orders_to_logger(const Sender<OrderLogMessage>& logger, const std::string& account_id,
                           const std::vector<SharedOrder>& orders);

class JournalHealth;

// Rows kept in memory while the database is held by another connection;
// beyond this the oldest go to the kept-rows file.
inline constexpr std::size_t kMaxPendingRows = 100'000;

// Opens the journal, writes the rows earlier runs kept in orders-pending.jsonl
// and orders-pending-{n}.jsonl (beside the database), then writes batches
// until Stop or until the channel is closed and drained. Batches already
// queued share a transaction; each keeps its own failure rule (a failed row
// skips the rest of its batch only). A busy database, at the open as at a
// write, keeps its rows and is tried again, in order. Rows go to the
// kept-rows file with the time they arrived when the bound is passed, when
// they still wait `retry_after_stop` after Stop, and as soon as `give_up` is
// set (a replay under way then stops and writes nothing); a journal that
// cannot be opened, or whose table it cannot use, keeps every row there.
// Failures, recoveries and kept rows go to `health`; the error text tells why
// set-up failed.
std::expected<void, std::string> run_order_logger(const std::filesystem::path& path,
                                                  Receiver<OrderLogMessage>& messages,
                                                  JournalHealth& health,
                                                  const std::atomic<bool>& give_up,
                                                  const JournalTiming& timing = {},
                                                  std::size_t max_pending_rows = kMaxPendingRows);

// Tells when a journal thread has ended (its database closed) and how it
// fares, and lets the quit stop its wait for a locked database.
class JournalCompletion {
public:
    JournalCompletion(std::shared_future<void> finished, std::shared_ptr<JournalHealth> health,
                      std::shared_ptr<std::atomic<bool>> give_up)
        : finished_(std::move(finished)),
          health_(std::move(health)),
          give_up_(std::move(give_up)) {}
    // True once the thread has ended, waiting at most `limit`.
    bool wait_finished(std::chrono::milliseconds limit) const;
    // The thread stops waiting for the database and keeps what it still
    // holds in the kept-rows file, then ends.
    void give_up() const;
    // False from a failed write until a write succeeds again.
    bool recording() const;
    // Whether the recording started again after a stop, handed out once.
    bool take_resumed() const;
    // The cause of each stop of the recording, handed out once.
    std::optional<std::string> take_error() const;
    // Each report of rows kept or lost, handed out once.
    std::optional<std::string> take_note() const;
    // The rows kept and lost over the thread's life, one line each.
    std::vector<std::string> summary() const;

private:
    std::shared_future<void> finished_;
    std::shared_ptr<JournalHealth> health_;
    std::shared_ptr<std::atomic<bool>> give_up_;
};

struct OrderLogger {
    Sender<OrderLogMessage> sender;
    JournalCompletion completion;
};

// Starts an "order-logger" thread on `path`; join_all_threads waits for it. The error is
// "Failed to spawn order-logger thread: {}" with the system's text.
std::expected<OrderLogger, std::string> start_order_logger_thread(std::filesystem::path path,
                                                                  JournalTiming timing = {});

}  // namespace ostrelin::tui
