#include "ibkr/detail/threads.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ibkr/detail/fetch.hpp"
#include "ibkr/detail/figures.hpp"
#include "ibkr/detail/link_watch.hpp"
#include "ibkr/detail/order_tracker.hpp"
#include "orders_by_account.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::ibkr {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollStep = 1s;
constexpr auto kOrderIdle = 100ms;
// How often the figures and the P&L restart look at the shutdown while idle.
constexpr auto kIdleStep = 200ms;

enum class Wake { Poll, Switch, Stop };

bool connection_gone(const IbkrBroker& broker) {
    auto client = broker.client();
    return !client || !(*client)->connected();
}

// The end of the waits of the threads that have no subscription to end them.
bool stopping(const IbkrBroker& broker) {
    return broker.shutdown_flag()->load() || quit_requested() || connection_gone(broker);
}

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
        if (connection_gone(broker)) return Wake::Stop;
    }
}

// Each order under the account it names; false once the receiving end is gone.
bool send_orders(const Sender<BrokerUpdate>& updates, std::vector<Order> orders,
                 const std::string& account) {
    for (auto& update : orders_by_account(std::move(orders), account))
        if (!updates.send(std::move(update))) return false;
    return true;
}

// A positions fetch of the polling thread, told to the link watch (unless
// the connection itself ended it); false once the receiving end is gone.
bool fetch_polled_positions(const Sender<BrokerUpdate>& updates, tws::Client& client,
                            const std::string& account, const IbkrBroker& broker) {
    auto positions = fetch_positions(client, account, broker.log(), broker.timing().reply_wait);
    if (broker.shutdown_flag()->load() || !client.connected()) return true;
    const std::optional<std::string> failure =
        positions ? std::nullopt : std::optional(positions.error().message());
    if (!broker.link().on_poll(failure, updates)) return false;
    // A failed fetch says nothing about the account's positions: send none.
    return !positions || updates.send(update::Positions{account, std::move(*positions)});
}

// Makes the switched-to account current and shows its data; false once the
// receiving end is gone.
bool announce_switch(const Sender<BrokerUpdate>& updates, tws::Client& client,
                     const std::string& account, const IbkrBroker& broker) {
    const auto wait = broker.timing().reply_wait;
    if (!updates.send(update::AccountSwitched{account})) return false;
    if (!fetch_polled_positions(updates, client, account, broker)) return false;
    if (auto orders = fetch_open_orders(client, broker.log(), wait))
        if (!send_orders(updates, std::move(*orders), account)) return false;
    // A failed summary sends nothing, as an empty one does.
    const auto metrics = fetch_account_summary(client, account, wait).value_or(std::nullopt);
    return broker.figures().take_summary(account, metrics, updates);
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
        const bool sent = wake == Wake::Switch
                              ? announce_switch(updates, **client, account, broker)
                              : fetch_polled_positions(updates, **client, account, broker);
        if (!sent || shutdown.load()) return;
    }
}

// Of `first` and the updates waiting after it, the newest: only that one is worth showing.
tws::Pnl newest_waiting(tws::Pnl first, tws::Subscription<tws::Pnl>& pnl_updates) {
    while (true) {
        const std::optional<tws::Pnl> newer = pnl_updates.try_next();
        if (!newer) return first;
        first = *newer;
    }
}

// Ends when the subscription ends other than by a refusal, or a send fails.
void stream_pnl(const Sender<BrokerUpdate>& updates, tws::Subscription<tws::Pnl>& pnl_updates,
                const IbkrBroker& broker) {
    Figures& figures = broker.figures();
    LinkWatch& link = broker.link();
    // Asked for again after a refusal: it runs once TWS sends an update, which
    // it does at once for a P&L it accepts.
    bool asked_again = false;
    while (true) {
        while (true) {
            const std::optional<tws::Pnl> pnl = pnl_updates.next();
            if (!pnl) break;
            if (asked_again && !link.on_pnl_running(updates)) return;
            asked_again = false;
            if (!figures.take_pnl(newest_waiting(*pnl, pnl_updates), updates)) return;
        }
        if (pnl_updates.end() != tws::SubscriptionEnd::Failed) return;
        // TWS refused the P&L (a renewal after 1101, say) while the link holds:
        // said, and asked for again once TWS answers a poll.
        const auto error = pnl_updates.error();
        if (!link.on_pnl_ended(error ? error->message() : "refused", updates)) return;
        while (true) {
            if (!link.wait_for_answering_gateway(kIdleStep, [&] { return stopping(broker); }))
                return;
            auto client = broker.client();
            if (!client) return;
            auto again = (*client)->pnl(figures.pnl_account());
            if (again) {
                pnl_updates = std::move(*again);
                break;
            }
            if (!link.on_pnl_ended(again.error().message(), updates)) return;
        }
        asked_again = true;
    }
}

void fetch_figures(const Sender<BrokerUpdate>& updates, const IbkrBroker& broker,
                   const std::atomic<bool>& shutdown) {
    Figures& figures = broker.figures();
    while (true) {
        const std::optional<Figures::Wanted> next =
            figures.next_wanted(kIdleStep, [&] { return stopping(broker); });
        if (!next) return;
        const Figures::Wanted& wanted = *next;
        auto client = broker.client();
        if (!client) return;
        const auto summary =
            fetch_account_summary(**client, wanted.account, broker.timing().reply_wait);
        if (shutdown.load()) return;
        if (summary) {
            if (!figures.take_summary(wanted.account, *summary, updates)) return;
        } else if (wanted.said) {
            const std::string text =
                fmt::format("account figures not fetched, press r: {}", summary.error().message());
            if (!updates.send(update::Notice{text})) return;
        }
    }
}

}  // namespace

void run_order_update_stream(const Sender<BrokerUpdate>& updates,
                             tws::Subscription<tws::OrderEvent>& order_updates, IbkrBroker& broker,
                             const std::atomic<bool>& shutdown) {
    OrderTracker tracker(broker.client_id());
    while (!shutdown.load()) {
        auto event = order_updates.next_for(kOrderIdle);
        if (!event) {
            // The subscription ends with the connection; the stream ends with it.
            if (order_updates.ended()) return;
            continue;
        }
        if (const auto* notice = std::get_if<tws::Notice>(&*event);
            notice && tws::is_link_notice(notice->meaning())) {
            if (notice->meaning() == tws::NoticeMeaning::LinkRestoredDataLost)
                broker.request_again();
            if (!broker.link().on_notice(*notice, updates)) return;
            continue;
        }
        for (auto& update : tracker.on_event(*event, broker.sent_orders(), broker.account()))
            if (!updates.send(std::move(update))) return;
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

void ibkr_figures_thread(Sender<BrokerUpdate> updates, std::shared_ptr<IbkrBroker> broker,
                         SharedFlag shutdown) {
    fetch_figures(updates, *broker, *shutdown);
    broker->log().write_line("[ibkr] figures thread exited\n");
}

}  // namespace ostrelin::ibkr
