#pragma once
// One decoded DXtrade stream message. The alternatives keep their documented
// order; each owns what it carries.

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_update.hpp"
#include "dxtrade/wire/accounts.hpp"
#include "dxtrade/wire/ladder.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

namespace dx_event {

struct Accounts {
    std::optional<DxTradeAccount> current;
    std::vector<DxTradeAccount> available;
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
struct Instruments {
    std::vector<Instrument> instruments;
};
struct Quotes {
    std::vector<Quote> quotes;
};
struct Trades {
    std::vector<Quote> quotes;
};
struct Summaries {
    std::vector<Quote> quotes;
};
struct ShortLocateDestinations {
    std::vector<std::string> destinations;
};
struct ShortLocateUpdate {
    ShortLocateRequest request;
};
struct ShortLocateOrders {
    std::vector<ShortLocateRequest> requests;
};
struct DefaultRoutes {
    update::RouteMap routes;
};
struct UserSettings {
    std::unordered_map<std::string, std::string> settings;
};
struct Ladder {
    std::vector<LadderBookWire> books;
};
struct TimeAndSale {
    std::vector<TimeAndSaleSymbolWire> symbols;
};
struct OrderRejections {
    std::vector<RejectedOrder> rejections;
};
// A message of an unknown type or with a body that could not be decoded.
struct Unhandled {
    std::string type;
    nlohmann::json body;
};

}  // namespace dx_event

using DxWsEvent =
    std::variant<dx_event::Accounts, dx_event::AccountSwitched, dx_event::AccountMetrics,
                 dx_event::Orders, dx_event::Positions, dx_event::Instruments, dx_event::Quotes,
                 dx_event::Trades, dx_event::Summaries, dx_event::ShortLocateDestinations,
                 dx_event::ShortLocateUpdate, dx_event::ShortLocateOrders, dx_event::DefaultRoutes,
                 dx_event::UserSettings, dx_event::Ladder, dx_event::TimeAndSale,
                 dx_event::OrderRejections, dx_event::Unhandled>;

}  // namespace ostrelin::dxtrade
