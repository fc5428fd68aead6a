#pragma once
// Everything known about one broker connection, changed only by apply().

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "broker_update.hpp"
#include "log_sink.hpp"
#include "records.hpp"

namespace ostrelin {

struct State {
    std::optional<AccountMetrics> metrics;
    std::vector<Account> accounts;
    std::vector<Position> positions;
    std::vector<Order> orders;
    std::vector<Instrument> instruments;
    std::vector<std::string> short_locate_destinations;
    std::vector<ShortLocateRequest> short_locate_requests;
    std::optional<Account> current_account;
    std::unordered_map<std::string, Quote> quotes;
    std::unordered_map<std::string, AccountMetrics> metrics_by_account;
    update::RouteMap default_routes;
    std::unordered_map<std::string, std::string> user_settings;
    std::unordered_map<std::string, std::vector<Position>> buffered_positions;
    std::unordered_map<std::string, std::vector<Order>> buffered_orders;
    // Orders made visible, or given a reject reason, since the front end last
    // took them, in arrival order. `orders` holds only the latest list, so
    // several lists applied between two takes would otherwise be lost. Like
    // `orders`, emptied when another account becomes current.
    std::vector<Order> order_arrivals;
    // Every list buffered per account, in arrival order; becomes part of
    // order_arrivals when its account becomes current.
    std::unordered_map<std::string, std::vector<Order>> buffered_order_arrivals;
    // Where the "[state]" lines go while the debug flag is set.
    LogSink* log = &stderr_sink();

    void apply(BrokerUpdate update);
    // order_arrivals, leaving it empty.
    std::vector<Order> take_order_arrivals();
    bool is_current_account(std::string_view account_id) const;
    std::optional<std::string> current_account_id() const;
    bool has_default_stock_route() const;
};

}  // namespace ostrelin
