#pragma once
// What the order-update subscription's events become on the screen and in
// the journal: one row per real order (statuses and open orders meet by the
// order's identity), a refusal as a rejection, TWS's words on our orders as
// notices.

#include <optional>
#include <string>
#include <vector>

#include "broker_update.hpp"
#include "ibkr/detail/order_identity.hpp"
#include "ibkr/detail/sent_orders.hpp"
#include "tws/events.hpp"

namespace ostrelin::ibkr {

class OrderTracker {
public:
    explicit OrderTracker(int own_client_id) : own_client_id_(own_client_id) {}

    // The updates one event gives, in the order to send them. `selected`:
    // the account selected now, for an order nothing else names one of.
    // Notices of TWS's link (id -1) give nothing here.
    std::vector<BrokerUpdate> on_event(const tws::OrderEvent& event, const SentOrders& sent,
                                       const std::string& selected);

private:
    struct Known {
        std::optional<tws::OpenOrder> open;
        std::optional<tws::OrderStatus> status;
        std::string account;  // the one its open order named
        bool rejected = false;
    };

    std::vector<BrokerUpdate> on_open(const tws::OpenOrder& open, const SentOrders& sent,
                                      const std::string& selected);
    std::vector<BrokerUpdate> on_status(const tws::OrderStatus& status, const SentOrders& sent,
                                        const std::string& selected);
    std::vector<BrokerUpdate> on_notice(const tws::Notice& notice, const SentOrders& sent,
                                        const std::string& selected);
    // The order's own account: its open order's, else the one it was sent
    // to, else the selected one.
    std::string account_of(const Known& known, const std::optional<OrderRequest>& sent,
                           const std::string& selected) const;

    int own_client_id_;
    ByOrderIdentity<Known> orders_;
};

}  // namespace ostrelin::ibkr
