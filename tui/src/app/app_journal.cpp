#include <fmt/format.h>

#include "app/app.hpp"
#include "debug/debug_sink.hpp"

namespace ostrelin::tui {

App::App(Config loaded, ConfigForm form)
    : config(std::move(loaded)), config_form(std::move(form)), refresh_ms(config.tui.refresh_ms) {}

App::~App() = default;

void App::journal_orders(const std::string& account_id, const std::vector<Order>& orders) {
    if (logger_tx) send_orders_to_logger(logger_tx, account_id, orders);
}

void App::start_order_logger() {
    auto started = start_order_logger_thread(order_journal_path());
    if (!started) {
        write_debug_sink(fmt::format("order logger failed: {}\n", started.error()));
        return;
    }
    logger_tx = std::move(started->sender);
    logger_done = std::move(started->completion);
}

// Updates in the stream channel would go with its receiver, and the update
// of an order placed just before lags its reply by a few milliseconds: the
// channel goes to the journal until no order update has come for a short
// while, then the journal is told to stop.
void App::stop_order_logger() {
    Sender<OrderLogMessage> sender = std::move(logger_tx);
    if (!sender) return;
    constexpr auto kOrdersQuiet = std::chrono::milliseconds(200);
    constexpr auto kLongest = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    auto quiet_until = start + kOrdersQuiet;
    while (stream_rx) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= quiet_until || now >= start + kLongest) break;
        std::optional<BrokerUpdate> update = stream_rx.recv_for(
            std::chrono::duration_cast<std::chrono::milliseconds>(quiet_until - now));
        if (!update) {
            if (stream_rx.closed()) break;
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
    if (!logger_done) return;
    const std::optional<std::string> error = logger_done->take_error();
    if (!error) return;
    status = fmt::format("Journal error: {} — orders are not being recorded", *error);
    write_debug_sink(fmt::format("journal error: {}\n", *error));
}

void App::wait_for_journal(std::chrono::milliseconds limit) {
    if (logger_done) logger_done->wait_finished(limit);
}

}  // namespace ostrelin::tui
