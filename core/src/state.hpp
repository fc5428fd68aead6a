#pragma once
// Everything known about one broker connection, changed only by apply().

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "broker_update.hpp"
#include "log_sink.hpp"
#include "records.hpp"

namespace ostrelin {

// An order once it has arrived: never changed in place, so the state's lists
// and the front end's order map hold the one copy (a change, such as a reject
// reason, is a new order).
using SharedOrder = std::shared_ptr<const Order>;

// One list of orders of an account, each order given its shared copy.
struct SharedOrders {
    std::string account_id;
    std::vector<SharedOrder> orders;
};

// Moves each order into its shared copy, so that whoever else takes the list
// (the journal) holds the very orders the state and the order map hold.
SharedOrders share_orders(update::Orders orders);

struct State {
    std::optional<AccountMetrics> metrics;
    std::vector<Account> accounts;
    std::vector<Position> positions;
    std::vector<SharedOrder> orders;
    std::vector<Instrument> instruments;
    std::vector<std::string> short_locate_destinations;
    std::vector<ShortLocateRequest> short_locate_requests;
    std::optional<Account> current_account;
    std::unordered_map<std::string, Quote> quotes;
    std::unordered_map<std::string, AccountMetrics> metrics_by_account;
    update::RouteMap default_routes;
    std::unordered_map<std::string, std::string> user_settings;
    std::unordered_map<std::string, std::vector<Position>> buffered_positions;
    std::unordered_map<std::string, std::vector<SharedOrder>> buffered_orders;
    // Orders made visible, or given a reject reason, that the front end has
    // not taken yet, in arrival order; it takes them from the front. `orders`
    // holds only the latest list, so several lists applied between two takes
    // would otherwise be lost. Like `orders`, emptied when another account
    // becomes current.
    std::deque<SharedOrder> order_arrivals;
    // Every list buffered per account, in arrival order; becomes part of
    // order_arrivals when its account becomes current.
    std::unordered_map<std::string, std::vector<SharedOrder>> buffered_order_arrivals;
    // Where the "[state]" lines go while the debug flag is set.
    LogSink* log = &stderr_sink();

    void apply(BrokerUpdate update);
    // What apply() does with update::Orders, for orders already shared.
    void apply(SharedOrders orders);
    bool is_current_account(std::string_view account_id) const;
    std::optional<std::string> current_account_id() const;
    bool has_default_stock_route() const;
};

}  // namespace ostrelin
