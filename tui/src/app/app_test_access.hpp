#pragma once
// Set-up for tests and benchmarks: puts an App into a situation directly,
// without the connect, stream or key presses that would lead there. The
// program itself never uses it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"

namespace ostrelin::tui {

class AppTestAccess {
public:
    explicit AppTestAccess(App& app) : app_(app) {}

    // The broker held as a connect leaves it, under its own name; nullptr lets it go.
    void set_broker(std::shared_ptr<Broker> broker) const {
        app_.broker_name_ = broker ? std::string(broker->broker_name()) : std::string();
        app_.broker_ = std::move(broker);
    }
    void set_stream(Receiver<BrokerUpdate> updates) const { app_.stream_rx_ = std::move(updates); }
    void set_journal(Sender<OrderLogMessage> journal) const {
        app_.logger_tx_ = std::move(journal);
    }
    // A journal thread as a connect starts one.
    void start_journal() const { app_.start_order_logger(); }
    // The bindings, parsed for the lookup as a configuration's are.
    void set_hotkeys(std::vector<HotkeyBinding> bindings) const {
        app_.config_.hotkeys = std::move(bindings);
        app_.load_hotkeys();
    }

    const std::shared_ptr<Broker>& broker() const { return app_.broker_; }
    bool has_stream() const { return static_cast<bool>(app_.stream_rx_); }
    bool has_journal() const { return static_cast<bool>(app_.logger_tx_); }
    bool has_connect_channel() const { return static_cast<bool>(app_.connect_rx_); }
    // The account a switch was asked for, until it is current or the switch is over.
    std::optional<std::string> switch_target() const {
        if (!app_.pending_switch_) return std::nullopt;
        return app_.pending_switch_->target;
    }

    // The parts a test fills in as it needs them.
    State& state() const { return app_.state_; }
    OrderBook& order_map() const { return app_.order_map_; }
    term::TableState& positions_table() const { return app_.positions_table_; }
    term::TableState& orders_table() const { return app_.orders_table_; }
    bool& focus_orders() const { return app_.focus_orders_; }
    std::optional<std::string>& active_symbol() const { return app_.active_symbol_; }
    Mode& mode() const { return app_.mode_; }
    OrderForm& order_form() const { return app_.order_form_; }
    ConfigForm& config_form() const { return app_.config_form_; }
    std::size_t& account_index() const { return app_.account_index_; }
    std::string& status() const { return app_.status_; }
    // Hotkeys changed here reach the lookup at the next save of the Configuration popup.
    Config& config() const { return app_.config_; }
    Connectors& connectors() const { return app_.connectors_; }
    const ConnectWorker& connect_worker() const { return app_.connect_worker_; }
    std::vector<JournalCompletion>& journals() const { return app_.journals_; }
    // How long d and quit wait for the first update of a placed order.
    std::chrono::milliseconds& order_update_wait() const { return app_.order_update_wait_; }

private:
    App& app_;
};

}  // namespace ostrelin::tui
