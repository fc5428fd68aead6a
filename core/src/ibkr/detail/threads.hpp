#pragma once
// The three adapter threads that produce the IBKR update stream.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "broker_update.hpp"
#include "ibkr/ibkr_broker.hpp"
#include "tws/client.hpp"
#include "util/channel.hpp"

namespace ostrelin::ibkr {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// Polls positions every 10 s after starting the order-stream and P&L threads.
void ibkr_position_polling_thread(Sender<BrokerUpdate> updates,
                                  tws::Subscription<tws::OrderEvent> order_updates,
                                  tws::Subscription<tws::Pnl> pnl_updates,
                                  std::shared_ptr<IbkrBroker> broker, SharedFlag shutdown);

void ibkr_order_stream_thread(Sender<BrokerUpdate> updates,
                              tws::Subscription<tws::OrderEvent> order_updates,
                              std::shared_ptr<IbkrBroker> broker, SharedFlag shutdown);
void run_order_update_stream(const Sender<BrokerUpdate>& updates,
                             tws::Subscription<tws::OrderEvent>& order_updates,
                             const IbkrBroker& broker, const std::atomic<bool>& shutdown);

void ibkr_pnl_stream_thread(Sender<BrokerUpdate> updates, tws::Subscription<tws::Pnl> pnl_updates,
                            std::shared_ptr<IbkrBroker> broker);

// Joins order statuses and open orders by order id; the order-stream thread's maps.
class OrderEventJoin {
public:
    // The order to send for this event, if any.
    std::optional<Order> on_event(const tws::OrderEvent& event);

private:
    std::map<int, tws::OrderStatus> statuses_;
    std::map<int, tws::OpenOrder> open_orders_;
};

// Full metrics from one P&L update and the account summary fetched for it.
AccountMetrics pnl_metrics(const tws::Pnl& pnl, const std::optional<AccountMetrics>& summary);

}  // namespace ostrelin::ibkr
