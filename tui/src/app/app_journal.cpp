#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/app.hpp"
#include "debug/debug_sink.hpp"

namespace ostrelin::tui {

namespace {

// After the quit's wait, how long a journal thread has to keep its rows.
constexpr std::chrono::milliseconds kKeepRowsWait{3000};

constexpr std::string_view kNotRecorded = "Orders are not being recorded — journal: ";

}  // namespace

App::App(Config loaded, ConfigForm form)
    : config_form_(std::move(form)),
      config_(std::move(loaded)),
      refresh_ms_(config_.tui.refresh_ms) {}

App::~App() = default;

void App::journal_orders(const std::string& account_id, const std::vector<Order>& orders) {
    if (logger_tx_) send_orders_to_logger(logger_tx_, account_id, orders);
}

void App::start_order_logger() {
    auto started = start_order_logger_thread(order_journal_path());
    if (!started) {
        status_ = fmt::format("{}{}", kNotRecorded, started.error());
        write_debug_sink(fmt::format("order logger failed: {}\n", started.error()));
        return;
    }
    logger_tx_ = std::move(started->sender);
    journals_.push_back(std::move(started->completion));
}

// Updates in the stream channel would go with its receiver, and the update
// of an order placed just before lags its reply by a few milliseconds: the
// channel goes to the journal until no order update has come for a short
// while, then the journal is told to stop.
void App::stop_order_logger() {
    Sender<OrderLogMessage> sender = std::move(logger_tx_);
    if (!sender) return;
    constexpr auto kOrdersQuiet = std::chrono::milliseconds(200);
    constexpr auto kLongest = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    auto quiet_until = start + kOrdersQuiet;
    while (stream_rx_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= quiet_until || now >= start + kLongest) break;
        std::optional<BrokerUpdate> update = stream_rx_.recv_for(
            std::chrono::duration_cast<std::chrono::milliseconds>(quiet_until - now));
        if (!update) {
            if (stream_rx_.closed()) break;
            continue;
        }
        if (const auto* orders = std::get_if<update::Orders>(&*update)) {
            send_orders_to_logger(sender, orders->account_id, orders->orders);
            quiet_until = std::chrono::steady_clock::now() + kOrdersQuiet;
        }
    }
    sender.send(log_message::Stop{});
}

void App::report_journal_error() {
    for (const JournalCompletion& journal : journals_) {
        // The warning would be false once the journal writes again.
        if (journal.take_resumed() && status_.starts_with(kNotRecorded)) status_.clear();
        if (const std::optional<std::string> error = journal.take_error()) {
            status_ = fmt::format("{}{}", kNotRecorded, *error);
            write_debug_sink(fmt::format("journal error: {}\n", *error));
        }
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
        const bool current = i + 1 == journals_.size() || !journal.wait_finished({});
        if (current && !journal.recording()) return true;
    }
    return false;
}

// Written while standard error is held for the screen, so it shows after quit.
void App::wait_for_journal(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [](std::chrono::steady_clock::time_point until) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
            until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
    };
    bool all_finished = true;
    for (const JournalCompletion& journal : journals_) {
        all_finished = journal.wait_finished(left(deadline)) && all_finished;
    }
    if (!all_finished) {
        for (const JournalCompletion& journal : journals_) journal.give_up();
        const auto keep_deadline = std::chrono::steady_clock::now() + kKeepRowsWait;
        all_finished = true;
        for (const JournalCompletion& journal : journals_) {
            all_finished = journal.wait_finished(left(keep_deadline)) && all_finished;
        }
    }
    for (const JournalCompletion& journal : journals_) {
        for (const std::string& line : journal.summary()) {
            std::fputs((line + "\n").c_str(), stderr);
        }
    }
    if (!all_finished) {
        std::fputs("The journal did not finish; order rows it still held may be lost\n", stderr);
    }
}

}  // namespace ostrelin::tui
