#pragma once
// The one message type of every broker stream.

#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "records.hpp"

namespace ostrelin {

namespace update {

struct Accounts {
    std::vector<Account> available;
    std::optional<Account> current;
};
struct AccountSwitched {
    std::string account_id;
};
struct AccountMetrics {
    ostrelin::AccountMetrics metrics;
    std::string account_id;
};
struct Orders {
    std::string account_id;
    std::vector<Order> orders;
};
struct Positions {
    std::string account_id;
    std::vector<Position> positions;
};
struct Instrument {
    std::vector<ostrelin::Instrument> instruments;
};
struct PriceUpdate {
    Quote quote;
};
struct ShortLocateDestinations {
    std::vector<std::string> destinations;
};
struct ShortLocateUpdate {
    ShortLocateRequest request;
};
struct OrderRejection {
    RejectedOrder rejection;
};
struct Depth {
    std::string symbol;
    std::vector<DepthLevel> bids;
    std::vector<DepthLevel> asks;
};
struct TimeAndSale {
    TradePrint print;
};
using RouteMap = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;
struct DefaultRoutes {
    RouteMap routes;
};
struct UserSettings {
    std::unordered_map<std::string, std::string> settings;
};
struct Tick {};
// The broker's own link to its market lost or back (`lost` false), with the
// broker's text.
struct Link {
    bool lost = false;
    std::string text;
};
// What the broker has to tell the trader about an order or a list (a
// rejection, a warning, a list read in part): the status line's text.
struct Notice {
    std::string text;
};

}  // namespace update

using BrokerUpdate =
    std::variant<update::Accounts, update::AccountSwitched, update::AccountMetrics, update::Orders,
                 update::Positions, update::Instrument, update::PriceUpdate,
                 update::ShortLocateDestinations, update::ShortLocateUpdate, update::OrderRejection,
                 update::Depth, update::TimeAndSale, update::DefaultRoutes, update::UserSettings,
                 update::Tick, update::Link, update::Notice>;

}  // namespace ostrelin
