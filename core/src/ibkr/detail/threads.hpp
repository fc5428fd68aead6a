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

// Polls positions every poll period of the broker's timing.
void ibkr_position_polling_thread(Sender<BrokerUpdate> updates, std::shared_ptr<IbkrBroker> broker,
                                  SharedFlag shutdown);

void ibkr_order_stream_thread(Sender<BrokerUpdate> updates,
                              tws::Subscription<tws::OrderEvent> order_updates,
                              std::shared_ptr<IbkrBroker> broker, SharedFlag shutdown);
void run_order_update_stream(const Sender<BrokerUpdate>& updates,
                             tws::Subscription<tws::OrderEvent>& order_updates, IbkrBroker& broker,
                             const std::atomic<bool>& shutdown);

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

// The update a notice about TWS's own connection gives, if any; "data lost"
// first asks again for what the broker subscribed to.
std::optional<update::Link> link_update(const tws::Notice& notice, const IbkrBroker& broker);

// Full metrics from one P&L update and the account summary fetched for it.
AccountMetrics pnl_metrics(const tws::Pnl& pnl, const std::optional<AccountMetrics>& summary);

}  // namespace ostrelin::ibkr
