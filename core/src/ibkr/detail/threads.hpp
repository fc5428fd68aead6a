#pragma once
// The adapter's threads that produce the IBKR update stream: position
// polling (which also watches that TWS answers), order updates, P&L, and the
// account figures.

#include <atomic>
#include <memory>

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

// Shows the newest P&L at once; after a refusal it asks again once TWS answers polls.
void ibkr_pnl_stream_thread(Sender<BrokerUpdate> updates, tws::Subscription<tws::Pnl> pnl_updates,
                            std::shared_ptr<IbkrBroker> broker);

// Fetches the account summary whenever the figures ask for it.
void ibkr_figures_thread(Sender<BrokerUpdate> updates, std::shared_ptr<IbkrBroker> broker,
                         SharedFlag shutdown);

}  // namespace ostrelin::ibkr
