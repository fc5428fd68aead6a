/*
 * Runs the IBKR adapter's background loops, which turn TWS data into BrokerUpdate messages on one
 * Sender. ibkr_position_polling_thread starts the order and P&L streams on detached threads, then
 * polls positions itself; all three hold the broker through a shared_ptr. A refused send ends any
 * loop. The polling and order loops also stop on the shutdown flag, and the P&L loop stops when
 * its subscription yields nothing or the broker has no client.
 */
#include "ibkr/threads.hpp"

#include <chrono>
#include <thread>

#include "ibkr/conversions.hpp"
#include "ibkr/fetch.hpp"

namespace ostrelin::ibkr {

namespace {

using namespace std::chrono_literals;

// Ten one-second steps give a poll about every ten seconds, while shutdown is still noticed within
// about a second.
constexpr int kPollSeconds = 10;
// Pause when no order event is waiting; it also bounds how late the shutdown flag is seen.
constexpr auto kOrderIdle = 100ms;

// Sleeps the polling period in 1-second steps; false once shutdown is seen.
bool sleep_unless_shutdown(const std::atomic<bool>& shutdown) {
    for (int i = 0; i < kPollSeconds; ++i) {
        if (shutdown.load()) return false;
        std::this_thread::sleep_for(1s);
    }
    return true;
}

void poll_positions(const Sender<BrokerUpdate>& updates, const IbkrBroker& broker,
                    const std::atomic<bool>& shutdown) {
    // Sleeps before each fetch, so the first positions go out one period after start; a missing
    // client ends polling.
    while (sleep_unless_shutdown(shutdown)) {
        auto client = broker.client();
        if (!client) return;
        const std::string account = broker.account();
        auto positions = fetch_positions(**client, account, broker.log());
        if (!updates.send(update::Positions{account, std::move(positions)})) return;
    }
}

void stream_pnl(const Sender<BrokerUpdate>& updates, tws::Subscription<tws::Pnl>& pnl_updates,
                const IbkrBroker& broker) {
    const std::string account = broker.account();
    while (auto pnl = pnl_updates.next()) {
        auto client = broker.client();
        if (!client) return;
        // A summary is fetched for every P&L update and merged with it by pnl_metrics.
        const auto summary = fetch_account_summary(**client, account);
        if (!updates.send(update::AccountMetrics{pnl_metrics(*pnl, summary), account})) return;
    }
}

}  // namespace

// Keeps the latest status and the latest open order per order id. A status emits an order only
// once its open order is known; an open order emits at once, with a stored status if there is one.
// Example: a status for id 7 gives nothing, then the open order for 7 gives an order built from
// both.
std::optional<Order> OrderEventJoin::on_event(const tws::OrderEvent& event) {
    if (const auto* status = std::get_if<tws::OrderStatus>(&event)) {
        statuses_.insert_or_assign(status->order_id, *status);
        const auto open = open_orders_.find(status->order_id);
        if (open == open_orders_.end()) return std::nullopt;
        return order_from_ibkr(open->second, *status);
    }
    if (const auto* open = std::get_if<tws::OpenOrder>(&event)) {
        open_orders_.insert_or_assign(open->order_id, *open);
        const auto status = statuses_.find(open->order_id);
        return order_from_ibkr(*open, status == statuses_.end() ? std::nullopt
                                                                : std::optional(status->second));
    }
    return std::nullopt;
}

// Balance fields come only from the summary and stay default without one; missing realized or
// daily P&L becomes 0.0, while unrealized is copied as given.
AccountMetrics pnl_metrics(const tws::Pnl& pnl, const std::optional<AccountMetrics>& summary) {
    AccountMetrics metrics;
    if (summary) {
        metrics.availableFunds = summary->availableFunds;
        metrics.equity = summary->equity;
        metrics.initialMargin = summary->initialMargin;
        metrics.maintenanceMargin = summary->maintenanceMargin;
        metrics.netLiquidation = summary->netLiquidation;
        metrics.cashWithoutLoan = summary->cashWithoutLoan;
        metrics.stockBuyingPower = summary->stockBuyingPower;
    }
    metrics.openPl = pnl.unrealized;
    metrics.dayClosedPl = pnl.realized.value_or(0.0);
    // TWS marks a figure it does not know yet with DBL_MAX, which the client reads as absent.
    metrics.dayNetPl = pnl.daily.value_or(0.0);
    return metrics;
}

void run_order_update_stream(const Sender<BrokerUpdate>& updates,
                             tws::Subscription<tws::OrderEvent>& order_updates,
                             const IbkrBroker& broker, const std::atomic<bool>& shutdown) {
    OrderEventJoin join;
    while (!shutdown.load()) {
        // try_next does not block, so shutdown is checked at least every kOrderIdle while idle.
        auto event = order_updates.try_next();
        if (!event) {
            std::this_thread::sleep_for(kOrderIdle);
            continue;
        }
        const std::string account = broker.account();
        if (auto order = join.on_event(*event))
            if (!updates.send(update::Orders{account, {std::move(*order)}})) return;
    }
}

void ibkr_order_stream_thread(Sender<BrokerUpdate> updates,
                              tws::Subscription<tws::OrderEvent> order_updates,
                              std::shared_ptr<IbkrBroker> broker, SharedFlag shutdown) {
    run_order_update_stream(updates, order_updates, *broker, *shutdown);
    // The subscription goes before the exit line is written.
    { auto released = std::move(order_updates); }
    broker->log().write_line("[ibkr] order stream thread exited\n");
}

void ibkr_pnl_stream_thread(Sender<BrokerUpdate> updates, tws::Subscription<tws::Pnl> pnl_updates,
                            std::shared_ptr<IbkrBroker> broker) {
    stream_pnl(updates, pnl_updates, *broker);
    { auto released = std::move(pnl_updates); }
    broker->log().write_line("[ibkr] P&L stream thread exited\n");
}

void ibkr_position_polling_thread(Sender<BrokerUpdate> updates,
                                  tws::Subscription<tws::OrderEvent> order_updates,
                                  tws::Subscription<tws::Pnl> pnl_updates,
                                  std::shared_ptr<IbkrBroker> broker, SharedFlag shutdown) {
    // Each detached thread gets its own copies of the sender, broker pointer and flag, and takes
    // sole ownership of its subscription.
    std::thread(ibkr_order_stream_thread, updates, std::move(order_updates), broker, shutdown)
        .detach();
    std::thread(ibkr_pnl_stream_thread, updates, std::move(pnl_updates), broker).detach();
    // This function returns when polling stops, whatever the detached streams are doing.
    poll_positions(updates, *broker, *shutdown);
    broker->log().write_line("[ibkr] position polling thread exited\n");
}

}  // namespace ostrelin::ibkr
