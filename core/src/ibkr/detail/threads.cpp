#include "ibkr/detail/threads.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ibkr/detail/conversions.hpp"
#include "ibkr/detail/fetch.hpp"
#include "orders_by_account.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollStep = 1s;
constexpr auto kOrderIdle = 100ms;

// Notices about TWS's own connection to IB's servers.
constexpr int kLinkLost = 1100;
constexpr int kLinkRestoredDataLost = 1101;
constexpr int kLinkRestored = 1102;
constexpr int kServerLinkBroken = 2110;

enum class Wake { Poll, Switch, Stop };

// Waits out the polling period in steps short enough to notice the shutdown,
// a lost connection or an account switch soon.
Wake wait_next_cycle(const IbkrBroker& broker, const std::atomic<bool>& shutdown,
                     std::uint64_t& switches) {
    const auto until = std::chrono::steady_clock::now() + broker.timing().poll_period;
    while (true) {
        if (shutdown.load() || quit_requested()) return Wake::Stop;
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= 0s) return Wake::Poll;
        const auto step = std::min(std::chrono::ceil<std::chrono::milliseconds>(left),
                                   std::chrono::milliseconds(kPollStep));
        const std::uint64_t seen = broker.wait_for_switch(switches, step);
        if (shutdown.load()) return Wake::Stop;
        if (seen != switches) {
            switches = seen;
            return Wake::Switch;
        }
        auto client = broker.client();
        if (!client || !(*client)->connected()) return Wake::Stop;
    }
}

// Each order under the account it names; false once the receiving end is gone.
bool send_orders(const Sender<BrokerUpdate>& updates, std::vector<Order> orders,
                 const std::string& account) {
    for (auto& update : orders_by_account(std::move(orders), account))
        if (!updates.send(std::move(update))) return false;
    return true;
}

// Makes the switched-to account current and shows its data; false once the
// receiving end is gone.
bool announce_switch(const Sender<BrokerUpdate>& updates, tws::Client& client,
                     const std::string& account, const IbkrBroker& broker) {
    const auto wait = broker.timing().reply_wait;
    if (!updates.send(update::AccountSwitched{account})) return false;
    if (auto positions = fetch_positions(client, account, broker.log(), wait))
        if (!updates.send(update::Positions{account, std::move(*positions)})) return false;
    if (auto orders = fetch_open_orders(client, broker.log(), wait))
        if (!send_orders(updates, std::move(*orders), account)) return false;
    // A failed summary sends nothing, as an empty one does.
    const auto metrics = fetch_account_summary(client, account, wait).value_or(std::nullopt);
    if (metrics && !updates.send(update::AccountMetrics{*metrics, account})) return false;
    return true;
}

void poll_positions(const Sender<BrokerUpdate>& updates, const IbkrBroker& broker,
                    const std::atomic<bool>& shutdown) {
    std::uint64_t switches = 0;
    while (true) {
        const Wake wake = wait_next_cycle(broker, shutdown, switches);
        if (wake == Wake::Stop) return;
        auto client = broker.client();
        if (!client) return;
        const std::string account = broker.account();
        if (wake == Wake::Switch) {
            if (!announce_switch(updates, **client, account, broker)) return;
            continue;
        }
        // A failed fetch says nothing about the account's positions: send none.
        auto positions =
            fetch_positions(**client, account, broker.log(), broker.timing().reply_wait);
        if (shutdown.load()) return;
        if (positions && !updates.send(update::Positions{account, std::move(*positions)})) return;
    }
}

void stream_pnl(const Sender<BrokerUpdate>& updates, tws::Subscription<tws::Pnl>& pnl_updates,
                const IbkrBroker& broker) {
    const std::string account = broker.account();
    while (true) {
        const auto pnl = pnl_updates.next();
        if (!pnl) return;
        auto client = broker.client();
        if (!client) return;
        // Without the summary the P&L figures still go out.
        const auto summary = fetch_account_summary(**client, account, broker.timing().reply_wait);
        const AccountMetrics metrics = pnl_metrics(*pnl, summary.value_or(std::nullopt));
        if (!updates.send(update::AccountMetrics{metrics, account})) return;
    }
}

int order_id_of(const tws::OrderEvent& event) {
    if (const auto* status = std::get_if<tws::OrderStatus>(&event)) return status->order_id;
    if (const auto* open = std::get_if<tws::OpenOrder>(&event)) return open->order_id;
    return 0;
}

}  // namespace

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
        return order_from_ibkr(
            *open, status == statuses_.end() ? std::nullopt : std::optional(status->second));
    }
    return std::nullopt;
}

std::optional<update::Link> link_update(const tws::Notice& notice, const IbkrBroker& broker) {
    switch (notice.code) {
        case kLinkLost:
        case kServerLinkBroken: return update::Link{true, notice.message};
        case kLinkRestoredDataLost:
            broker.request_again();
            return update::Link{false, notice.message};
        case kLinkRestored: return update::Link{false, notice.message};
        default: return std::nullopt;
    }
}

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
                             tws::Subscription<tws::OrderEvent>& order_updates, IbkrBroker& broker,
                             const std::atomic<bool>& shutdown) {
    OrderEventJoin join;
    while (!shutdown.load()) {
        auto event = order_updates.next_for(kOrderIdle);
        if (!event) {
            // The subscription ends with the connection; the stream ends with it.
            if (order_updates.ended()) return;
            continue;
        }
        if (const auto* notice = std::get_if<tws::Notice>(&*event)) {
            if (auto link = link_update(*notice, broker); link && !updates.send(std::move(*link)))
                return;
            continue;
        }
        if (const auto* open = std::get_if<tws::OpenOrder>(&*event))
            broker.learn_order_account(open->order_id, open->account);
        if (auto order = join.on_event(*event)) {
            // The order's own account, not the one selected now.
            const std::string account = broker.account_of_order(order_id_of(*event));
            if (!updates.send(update::Orders{account, {std::move(*order)}})) return;
        }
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

void ibkr_position_polling_thread(Sender<BrokerUpdate> updates, std::shared_ptr<IbkrBroker> broker,
                                  SharedFlag shutdown) {
    poll_positions(updates, *broker, *shutdown);
    broker->log().write_line("[ibkr] position polling thread exited\n");
}

}  // namespace ostrelin::ibkr
