/*
 * Connects the order stream to the order journal. Each batch of orders updates the app state and,
 * while a logger sender exists, also goes to the journal thread. Placed orders with an id are
 * awaited until an update for them arrives. wait_for_placed_orders and poll_disconnect can put off
 * a disconnect until those updates arrive or a deadline passes, and stop_order_logger keeps
 * draining the stream into the journal before telling it to stop. Ids still awaited at that point
 * are reported as not journaled, and wait_for_journal waits for every journal thread at quit and
 * writes their summaries to the log.
 */
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app.hpp"
#include "debug/debug_sink.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::tui {

namespace {

// After the quit's wait, how long a journal thread has to keep its rows.
constexpr std::chrono::milliseconds kKeepRowsWait{3000};

// The same prefix is used to recognise this warning later, when report_journal_error clears it.
constexpr std::string_view kNotRecorded = "Orders are not being recorded — journal: ";

std::string unjournaled_text(const std::vector<std::string>& ids) {
    return fmt::format(
        "Orders {} were placed but their updates had not arrived — not journaled; check them at "
        "the broker",
        fmt::join(ids, ", "));
}

// This returns the time left, or zero once the deadline has passed. Rounding up turns a remainder
// of 0.3 ms into a 1 ms wait instead of 0.
std::chrono::milliseconds until(std::chrono::steady_clock::time_point when) {
    return std::chrono::ceil<std::chrono::milliseconds>(
        std::max(when - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
}

}  // namespace

App::App(Config loaded, ConfigForm form)
    : config_form_(std::move(form)),
      config_(std::move(loaded)),
      refresh_ms_(config_.tui.refresh_ms) {}

App::~App() = default;

void App::journal_orders(const SharedOrders& orders) {
    note_updates(orders.orders);
    if (logger_tx_) send_orders_to_logger(logger_tx_, orders.account_id, orders.orders);
}

void App::take_orders(update::Orders orders) {
    // One shared batch serves both the journal and the state, and the journal sees it first.
    SharedOrders shared = share_orders(std::move(orders));
    journal_orders(shared);
    state_.apply(std::move(shared));
}

void App::note_placed(const PlacedOrder& placed) {
    // Without a journal nothing would be kept by waiting.
    if (!logger_tx_ || !placed.order_id || placed.order_id->empty()) return;
    // Placing the same id twice awaits it only once.
    if (std::ranges::find(awaited_orders_, *placed.order_id) == awaited_orders_.end())
        awaited_orders_.push_back(*placed.order_id);
}

void App::note_updates(const std::vector<SharedOrder>& orders) {
    if (awaited_orders_.empty()) return;
    const auto updated = [&](const std::string& id) {
        return std::ranges::any_of(orders, [&](const SharedOrder& order) {
            // An update counts when either its orderId or its order_key matches, so both kinds of
            // id a reply may give are covered.
            return order->orderId == id || order_key(*order) == id;
        });
    };
    // The waiting count in the status is refreshed only while a disconnect is pending.
    if (std::erase_if(awaited_orders_, updated) > 0 && disconnecting()) status_ = waiting_status();
}

std::string App::waiting_status() const {
    return fmt::format("Disconnecting — waiting for {} order updates", awaited_orders_.size());
}

bool App::wait_for_placed_orders() {
    // Waiting is pointless with no journal, no stream, or a stream that has ended. Returning false
    // tells the caller to disconnect at once.
    if (awaited_orders_.empty() || !logger_tx_ || !stream_rx_ || stream_ended_) return false;
    disconnect_due_ = std::chrono::steady_clock::now() + order_update_wait_;
    status_ = waiting_status();
    return true;
}

void App::poll_disconnect() {
    if (!disconnect_due_) return;
    // The disconnect happens when every awaited id has been seen, the stream is gone, or the
    // deadline has passed.
    if (awaited_orders_.empty() || stream_ended_ || !stream_rx_ ||
        std::chrono::steady_clock::now() >= *disconnect_due_)
        disconnect();
}

void App::start_order_logger() {
    auto started = start_order_logger_thread(order_journal_path());
    if (!started) {
        status_ = fmt::format("{}{}", kNotRecorded, started.error());
        write_debug_sink(fmt::format("order logger failed: {}\n", started.error()));
        return;
    }
    logger_tx_ = std::move(started->sender);
    // Completions from every logger ever started are kept, so earlier journals are still waited on
    // at quit.
    journals_.push_back(std::move(started->completion));
}

// Updates in the stream channel would go with its receiver. The server may
// push an order's first update well after its reply: the channel goes to the
// journal until every order placed with a known id has had one (bounded),
// and, for orders whose id the reply did not give, until no order update has
// come for a short while; then the journal is told to stop.
std::vector<std::string> App::stop_order_logger() {
    // Moving the sender out clears logger_tx_, so take_orders stops journaling from this point.
    Sender<OrderLogMessage> sender = std::move(logger_tx_);
    if (!sender) return std::exchange(awaited_orders_, {});
    constexpr auto kOrdersQuiet = std::chrono::milliseconds(200);
    constexpr auto kLongestQuiet = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    // This reuses the deadline set by wait_for_placed_orders, if there was one.
    const auto due = disconnect_due_.value_or(start + order_update_wait_);
    auto quiet_until = start + kOrdersQuiet;
    while (stream_rx_) {
        const auto now = std::chrono::steady_clock::now();
        // With nothing awaited and no updates, the loop ends 200 ms after start. Each orders
        // update pushes that to 200 ms after it arrives, but never beyond 1 s. While ids are still
        // awaited, the loop runs until due.
        const auto quiet_end = std::min(quiet_until, start + kLongestQuiet);
        const auto awaited_end = awaited_orders_.empty() ? now : due;
        const auto wait_end = std::max(quiet_end, awaited_end);
        if (now >= wait_end) break;
        std::optional<BrokerUpdate> update = stream_rx_.recv_for(until(wait_end));
        if (!update) {
            // On a timeout the loop checks the deadlines again; only a closed channel ends it
            // early.
            if (stream_rx_.closed()) break;
            continue;
        }
        // Updates that are not about orders are dropped here.
        if (auto* orders = std::get_if<update::Orders>(&*update)) {
            const SharedOrders shared = share_orders(std::move(*orders));
            note_updates(shared.orders);
            send_orders_to_logger(sender, shared.account_id, shared.orders);
            quiet_until = std::chrono::steady_clock::now() + kOrdersQuiet;
        }
    }
    // Stop is sent only after draining, so the journal receives every drained order first.
    sender.send(log_message::Stop{});
    // The ids returned are the placed orders that were never updated, and the list is left empty.
    return std::exchange(awaited_orders_, {});
}

void App::note_unjournaled(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    status_ = unjournaled_text(ids);
    write_debug_sink(fmt::format("not journaled: {}\n", outside_text(status_)));
    // The ids are kept so that the quit report can list them again.
    unjournaled_orders_.insert(unjournaled_orders_.end(), ids.begin(), ids.end());
}

void App::report_journal_error() {
    for (const JournalCompletion& journal : journals_) {
        // The warning would be false once the journal writes again.
        if (journal.take_resumed() && status_.starts_with(kNotRecorded)) status_.clear();
        if (const std::optional<std::string> error = journal.take_error()) {
            status_ = fmt::format("{}{}", kNotRecorded, *error);
            write_debug_sink(fmt::format("journal error: {}\n", *error));
        }
        // Every pending note is drained; only the last one stays in the status line.
        while (true) {
            const std::optional<std::string> note = journal.take_note();
            if (!note) break;
            status_ = *note;
            write_debug_sink(fmt::format("journal: {}\n", *note));
        }
    }
}

bool App::journal_off() const {
    for (std::size_t i = 0; i < journals_.size(); ++i) {
        const JournalCompletion& journal = journals_[i];
        // A journal is current if it is the newest one, or if it has not finished yet (a zero-time
        // wait). Any current journal that is not recording makes this return true.
        const bool current = i + 1 == journals_.size() || !journal.wait_finished({});
        if (current && !journal.recording()) return true;
    }
    return false;
}

// Written while standard error is held for the screen, so it shows after quit.
void App::wait_for_journal(std::chrono::milliseconds limit, LogSink& log) {
    if (!unjournaled_orders_.empty()) {
        std::vector<std::string> ids(unjournaled_orders_.size());
        // Ids pass through outside_text before going to the log.
        std::ranges::transform(unjournaled_orders_, ids.begin(), outside_text);
        log.write_line(unjournaled_text(ids) + "\n");
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool all_finished = true;
    for (const JournalCompletion& journal : journals_) {
        // All journals share one deadline. wait_finished is called first in the expression, so
        // every journal is waited on even after one has failed to finish.
        all_finished = journal.wait_finished(until(deadline)) && all_finished;
    }
    if (!all_finished) {
        // After give_up, the journals get up to kKeepRowsWait more to write the rows they still
        // hold.
        for (const JournalCompletion& journal : journals_) journal.give_up();
        const auto keep_deadline = std::chrono::steady_clock::now() + kKeepRowsWait;
        all_finished = true;
        for (const JournalCompletion& journal : journals_) {
            all_finished = journal.wait_finished(until(keep_deadline)) && all_finished;
        }
    }
    for (const JournalCompletion& journal : journals_) {
        // Summaries are written whether or not the journals finished.
        for (const std::string& line : journal.summary()) log.write_line(line + "\n");
    }
    if (!all_finished)
        log.write_line("The journal did not finish; order rows it still held may be lost\n");
}

}  // namespace ostrelin::tui
