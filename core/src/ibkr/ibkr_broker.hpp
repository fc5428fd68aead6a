#pragma once
// The Interactive Brokers implementation of Broker over one TWS API client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "broker.hpp"
#include "ibkr/ibkr_timing.hpp"
#include "log_sink.hpp"
#include "tws/client.hpp"

namespace ostrelin::ibkr {

class Figures;
class GuardedLog;
class LinkWatch;
class SentOrders;
class ThreadGroup;

class IbkrBroker final : public Broker {
public:
    // `summary`: the account figures the connect fetched for `account`, if it did.
    IbkrBroker(std::shared_ptr<std::atomic<bool>> shutdown, std::shared_ptr<tws::Client> client,
               std::string account, LogSink& log = stderr_sink(), IbkrTiming timing = {},
               std::optional<AccountMetrics> summary = std::nullopt);
    ~IbkrBroker() override;
    IbkrBroker(const IbkrBroker&) = delete;
    IbkrBroker& operator=(const IbkrBroker&) = delete;

    // A new reference to the client; "IBKR client disconnected" once released.
    Result<std::shared_ptr<tws::Client>> client() const;
    // The client id of the connection: its orders are this client's own.
    int client_id() const { return client_id_; }
    // The selected account code.
    std::string account() const;
    // The orders placed on this connection, as sent.
    const SentOrders& sent_orders() const { return *sent_; }
    LinkWatch& link() const { return *link_; }
    Figures& figures() const { return *figures_; }
    // After TWS lost its data: the P&L request and the open orders are asked
    // for again; the open orders come back on the order updates.
    void request_again() const;
    const std::shared_ptr<std::atomic<bool>>& shutdown_flag() const { return shutdown_; }
    // For the position-polling thread: waits at most `wait` for the shutdown or
    // a switch beyond the `seen` first ones; the number of switches so far.
    std::uint64_t wait_for_switch(std::uint64_t seen, std::chrono::milliseconds wait) const;
    // Where the broker and its threads write their "[ibkr] " lines.
    LogSink& log() const;
    const IbkrTiming& timing() const { return timing_; }
    // The adapter's threads; disconnect joins them.
    ThreadGroup& threads() const { return *threads_; }

    Result<PlacedOrder> place_order(const OrderRequest& order) override;
    Result<std::string> cancel_order(std::string_view account_id,
                                     std::string_view order_id) override;
    Result<std::string> close_position(std::string_view account_id, std::string_view position_code,
                                       std::string_view symbol) override;
    Result<std::vector<SymbolMatch>> search_symbols(std::string_view query) override;
    Result<Instrument> get_instrument(std::string_view symbol) override;
    Result<void> switch_account(std::string_view account_id) override;
    Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override;
    Result<void> subscribe_depth(const std::vector<std::string>& add,
                                 const std::vector<std::string>& remove) override;
    Result<void> subscribe_time_and_sales(const std::vector<std::string>& add,
                                          const std::vector<std::string>& remove) override;
    Result<std::optional<std::vector<Position>>> refresh_positions() override;
    Result<std::vector<Order>> refresh_orders() override;
    std::string_view broker_name() const override { return "ibkr"; }
    Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
    Result<void> request_short_locate(std::string_view symbol, std::int64_t quantity) override;
    Result<void> accept_short_locate(std::string_view locate_order_id) override;
    Result<void> decline_short_locate(std::string_view locate_id) override;
    void disconnect() override;

private:
    std::shared_ptr<std::atomic<bool>> shutdown_;
    mutable std::mutex client_mutex_;
    std::shared_ptr<tws::Client> client_;
    const int client_id_;
    mutable std::shared_mutex account_mutex_;
    std::string account_;
    // Wakes the polling thread for a switch or the shutdown.
    mutable std::mutex wake_mutex_;
    mutable std::condition_variable wake_;
    std::uint64_t switches_ = 0;
    std::unique_ptr<SentOrders> sent_;
    std::unique_ptr<LinkWatch> link_;
    std::unique_ptr<Figures> figures_;
    std::shared_ptr<GuardedLog> log_;
    IbkrTiming timing_;
    std::shared_ptr<ThreadGroup> threads_;
};

// The order id text as a signed 32-bit decimal: optional sign, digits, nothing else.
std::optional<int> parse_order_id(std::string_view text);

}  // namespace ostrelin::ibkr
