#pragma once
// One decoded DXtrade stream message. The alternatives keep their documented
// order; each owns what it carries.

#include <cstddef>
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

// The messages whose payload the broker stream carries on as it is.
using update::AccountMetrics;
using update::AccountSwitched;
using update::DefaultRoutes;
using update::Orders;
using update::ShortLocateDestinations;
using update::ShortLocateUpdate;
using update::UserSettings;
using Instruments = update::Instrument;

// POSITIONS replaces the whole list, so positions that could not be read
// are counted: left out unsaid they would look closed.
struct Positions {
    std::string account_id;
    std::vector<Position> positions;
    std::size_t unread = 0;
};
struct Accounts {
    std::optional<DxTradeAccount> current;
    std::vector<DxTradeAccount> available;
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
struct ShortLocateOrders {
    std::vector<ShortLocateRequest> requests;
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
