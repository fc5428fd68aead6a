/*
 * Keeps each order's state (open order, latest status, account and a rejected flag) in a
 * ByOrderIdentity map and turns each TWS order event into broker updates, possibly none. Open
 * orders and statuses meet in that map. SentOrders supplies what this client placed, and the
 * selected account is the last fallback for the account. A rejection notice marks the order, so
 * that later status-only events do not overwrite the shown rejection until its open order arrives.
 */
#include "ibkr/detail/order_tracker.hpp"

#include <fmt/format.h>

#include "ibkr/detail/conversions.hpp"
#include "util/overloaded.hpp"

namespace ostrelin::ibkr {

namespace {

std::vector<BrokerUpdate> one_order(std::string account, Order order) {
    std::vector<BrokerUpdate> out;
    out.emplace_back(update::Orders{std::move(account), {std::move(order)}});
    return out;
}

}  // namespace

std::vector<BrokerUpdate> OrderTracker::on_event(const tws::OrderEvent& event,
                                                 const SentOrders& sent,
                                                 const std::string& selected) {
    // Events of any other kind produce no updates.
    return std::visit(
        Overloaded{
            [&](const tws::OpenOrder& open) { return on_open(open, sent, selected); },
            [&](const tws::OrderStatus& status) { return on_status(status, sent, selected); },
            [&](const tws::Notice& notice) { return on_notice(notice, sent, selected); },
            [](const auto&) { return std::vector<BrokerUpdate>{}; },
        },
        event);
}

std::string OrderTracker::account_of(const Known& known, const std::optional<OrderRequest>& sent,
                                     const std::string& selected) const {
    // The open order's account comes first, then the account the request was sent with, then the
    // selected one.
    if (!known.account.empty()) return known.account;
    if (sent && !sent->account_id.empty()) return sent->account_id;
    return selected;
}

std::vector<BrokerUpdate> OrderTracker::on_open(const tws::OpenOrder& open, const SentOrders& sent,
                                                const std::string& selected) {
    Known& known = orders_.at(OrderIdentity::of(open));
    known.open = open;
    // An open order with no account keeps the account already known.
    if (!open.account.empty()) known.account = open.account;
    // TWS holds the order after all: it is listed as TWS has it.
    known.rejected = false;
    // Order ids are scoped by client id, so only this client's orders are looked up among the sent
    // ones.
    const std::optional<OrderRequest> placed =
        open.client_id == own_client_id_ ? sent.find(open.order_id) : std::nullopt;
    return one_order(account_of(known, placed, selected),
                     order_from_ibkr(open, known.status, own_client_id_));
}

std::vector<BrokerUpdate> OrderTracker::on_status(const tws::OrderStatus& status,
                                                  const SentOrders& sent,
                                                  const std::string& selected) {
    const OrderIdentity identity = OrderIdentity::of(status);
    Known& known = orders_.at(identity);
    // Stored before either path, so an open order arriving later shows this status.
    known.status = status;
    const std::optional<OrderRequest> placed =
        status.client_id == own_client_id_ ? sent.find(status.order_id) : std::nullopt;
    if (known.open)
        return one_order(account_of(known, placed, selected),
                         order_from_ibkr(*known.open, status, own_client_id_));
    // Without its open order, only an order of our own can be shown (as it
    // was sent); a rejection already shown stands.
    if (!placed || known.rejected) return {};
    // Shown as sent, with status_alone_text, so "Inactive" is not presented as a rejection, and
    // with the status's fills.
    Order order = order_from_request(*placed, order_id_text(identity, own_client_id_));
    order.status = status_alone_text(status.status);
    take_fills(order, status);
    return one_order(account_of(known, placed, selected), std::move(order));
}

std::vector<BrokerUpdate> OrderTracker::on_notice(const tws::Notice& notice, const SentOrders& sent,
                                                  const std::string& selected) {
    // An error with an order id comes to the client that placed the order.
    const OrderIdentity identity{own_client_id_, notice.id, 0};
    const std::optional<OrderRequest> placed = sent.find(notice.id);
    Known* known = orders_.find(identity);
    const bool ours = placed || (known && known->open);
    // Notices without an order id (negative) and notices about orders this client neither sent nor
    // holds an open order for are ignored.
    if (notice.id < 0 || !ours) return {};
    const std::string id = order_id_text(identity, own_client_id_);
    if (notice.meaning() != tws::NoticeMeaning::OrderRejected)
        return {update::Notice{fmt::format("Order {}: {}", id, notice.message)}};

    // Creates the entry when needed, so the rejected flag is there for later statuses.
    if (!known) known = &orders_.at(identity);
    known->rejected = true;
    // When there is no open order, ours implies placed was found, so the order is built as it was
    // sent.
    Order order = known->open ? order_from_ibkr(*known->open, known->status, own_client_id_)
                              : order_from_request(*placed, id);
    order.status = "REJECTED";
    order.rejectReason = notice.message;
    std::vector<BrokerUpdate> out =
        one_order(account_of(*known, placed, selected), std::move(order));
    // The order update comes first, then the notice.
    out.emplace_back(update::Notice{fmt::format("Order {} rejected: {}", id, notice.message)});
    return out;
}

}  // namespace ostrelin::ibkr
