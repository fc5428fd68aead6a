/*
 * Turns what the TWS client delivers (open orders, order statuses, position rows, account-summary
 * values, contract descriptions and details) into the common Order, Position, AccountMetrics,
 * SymbolMatch and Instrument records, and renders TWS codes as the common texts. Each function
 * maps only its own inputs and keeps no state. Both Order builders set orderChainId to the order
 * id and copy tif into timeInForce, and both take fill figures through take_fills. Codes with no
 * known mapping mostly pass through unchanged rather than failing.
 */
#include "ibkr/detail/conversions.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ibkr/detail/order_identity.hpp"
#include "tws/numbers.hpp"

namespace ostrelin::ibkr {

namespace {

// Any code not listed, such as "TRAIL", comes back exactly as TWS sent it.
std::string order_type_text(const std::string& type) {
    if (type == "MKT") return "MARKET";
    if (type == "LMT") return "LIMIT";
    if (type == "STP") return "STOP";
    if (type == "STP LMT") return "STOP_LIMIT";
    return type;
}

// Only GTC, IOC and GTD keep their code; every other value, including an empty one or "OPG", is
// shown as DAY.
std::string tif_text(std::string_view tif) {
    if (tif == "GTC") return "GTC";
    if (tif == "IOC") return "IOC";
    if (tif == "GTD") return "GTD";
    return "DAY";
}

// A tag TWS did not send stays nullopt rather than reading as 0.
std::optional<double> find(const std::map<std::string, double>& values, const std::string& tag) {
    const auto it = values.find(tag);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// The currency is fixed at USD whatever the account; "DU123" gives paper_money true, "U123" false.
Account account_from_ibkr(std::string_view code) {
    Account account;
    account.id = std::string(code);
    account.account_code = std::string(code);
    account.currency = "USD";
    account.paper_money = code.starts_with("DU");
    return account;
}

// Three pending states fold into PENDING; for example "PreSubmitted" gives "PENDING", "Inactive"
// gives "REJECTED", and an unlisted "Unknown" stays "Unknown".
std::string map_ibkr_status(std::string_view status) {
    if (status == "ApiPending" || status == "PendingSubmit" || status == "PreSubmitted")
        return "PENDING";
    if (status == "Submitted") return "WORKING";
    if (status == "Filled") return "FILLED";
    if (status == "Cancelled" || status == "ApiCancelled") return "CANCELLED";
    if (status == "Inactive") return "REJECTED";
    return std::string(status);
}

// "Inactive" is the only text map_ibkr_status turns into REJECTED, so this returns
// map_ibkr_status's result for every status except that one, which comes back as "Inactive".
std::string status_alone_text(std::string_view status) {
    std::string common = map_ibkr_status(status);
    if (common == "REJECTED") return std::string(status);
    return common;
}

// The average price is taken only when positive, so a status sent before any fill keeps whatever
// price the order already had; the quantities are always overwritten.
void take_fills(Order& order, const tws::OrderStatus& status) {
    if (status.avg_fill_price > 0) order.averagePrice = status.avg_fill_price;
    order.filledQuantity = status.filled;
    order.remainingQuantity = status.remaining;
}

// The status text comes from the separate OrderStatus when one was seen, otherwise from the open
// order itself, and fills are taken only in the first case. Any action other than "BUY" is shown
// as SELL.
Order order_from_ibkr(const tws::OpenOrder& open, const std::optional<tws::OrderStatus>& status,
                      int own_client_id) {
    Order order;
    const std::string id = order_id_text(OrderIdentity::of(open), own_client_id);
    order.account = open.account;
    order.orderId = id;
    order.type = order_type_text(open.order_type);
    order.instrument = open.contract.symbol;
    order.status = map_ibkr_status(status ? status->status : open.status);
    order.side = open.action == "BUY" ? "BUY" : "SELL";
    order.tif = tif_text(open.tif);
    order.orderChainId = id;
    order.quantity = open.total_quantity;
    order.limitPrice = open.limit_price;
    if (status) take_fills(order, *status);
    order.timeInForce = order.tif;
    return order;
}

// Nothing here sets a status or fills; callers add them afterwards.
Order order_from_request(const OrderRequest& sent, const std::string& order_id) {
    Order order;
    order.account = sent.account_id;
    order.orderId = order_id;
    order.type = std::string(to_text(sent.type));
    order.instrument = sent.symbol;
    order.side = std::string(to_text(sent.side));
    order.tif = std::string(to_text(sent.time_in_force));
    order.orderChainId = order_id;
    order.quantity = sent.quantity;
    // Only limit orders carry a limit price, so other types leave limitPrice unset even when the
    // request holds one.
    if (sent.type == OrderType::Limit) order.limitPrice = sent.limit_price;
    order.timeInForce = order.tif;
    return order;
}

// uid is "{account}-{conId}": account "A1" with con_id 42 gives "A1-42". cost is avg_cost times
// the absolute position, so avg_cost 10 with position -5 gives 50, and a short position never has
// a negative cost; costBasis keeps the per-unit figure.
Position position_from_ibkr(const tws::PositionRow& row) {
    Position position;
    const std::string con_id = std::to_string(row.contract.con_id);
    position.uid = fmt::format("{}-{}", row.account, con_id);
    position.accountId = row.account;
    position.positionKey = PositionKey{con_id, row.contract.symbol};
    position.quantity = row.position;
    position.cost = row.avg_cost * std::abs(row.position);
    position.costBasis = row.avg_cost;
    position.symbol = row.contract.symbol;
    return position;
}

std::optional<AccountMetrics> metrics_from_summary(const std::map<std::string, double>& values) {
    // No values at all means no metrics, not a record whose fields are all absent.
    if (values.empty()) return std::nullopt;
    AccountMetrics m;
    m.availableFunds = find(values, "AvailableFunds");
    m.openPl = find(values, "UnrealizedPnL");
    m.equity = find(values, "EquityWithLoanValue");
    m.initialMargin = find(values, "InitMarginReq");
    m.maintenanceMargin = find(values, "MaintMarginReq");
    m.netLiquidation = find(values, "NetLiquidation");
    m.cashWithoutLoan = find(values, "TotalCashValue");
    m.stockBuyingPower = find(values, "BuyingPower");
    m.dayClosedPl = find(values, "RealizedPnL");
    return m;
}

std::string security_type_name(std::string_view sec_type) {
    // A linear search over 14 pairs; a code that is not listed, such as "XYZ", becomes the text
    // Other("XYZ").
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNames{{
        {"STK", "Stock"},
        {"OPT", "Option"},
        {"FUT", "Future"},
        {"IND", "Index"},
        {"FOP", "FuturesOption"},
        {"CASH", "ForexPair"},
        {"BAG", "Spread"},
        {"WAR", "Warrant"},
        {"BOND", "Bond"},
        {"CMDTY", "Commodity"},
        {"NEWS", "News"},
        {"FUND", "MutualFund"},
        {"CRYPTO", "Crypto"},
        {"CFD", "CFD"},
    }};
    for (const auto& [code, name] : kNames)
        if (code == sec_type) return std::string(name);
    return fmt::format("Other(\"{}\")", sec_type);
}

SymbolMatch symbol_match_from_ibkr(const tws::ContractDescription& description) {
    const tws::Contract& c = description.contract;
    SymbolMatch match;
    match.id = std::to_string(c.con_id);
    match.symbol = c.symbol;
    // An empty description leaves the field at its default.
    if (!c.description.empty()) match.description = c.description;
    match.instrument_type = security_type_name(c.sec_type);
    // A symbol-search reply names no exchange; contracts route through SMART by default.
    match.exchange = fmt::format("Exchange(\"{}\")", c.exchange.empty() ? "SMART" : c.exchange);
    return match;
}

Instrument instrument_from_ibkr(const tws::ContractDetails& details) {
    const tws::Contract& c = details.contract;
    Instrument instrument;
    instrument.id = std::to_string(c.con_id);
    instrument.symbol = c.symbol;
    // Falls back to the details' long name when the contract carries no description.
    instrument.description = c.description.empty() ? details.long_name : c.description;
    instrument.type = security_type_name(c.sec_type);
    instrument.currency = c.currency;
    // A tick of 0 or less leaves priceIncrement unset.
    if (details.min_tick > 0) instrument.priceIncrement = details.min_tick;
    // The contract holds the multiplier as text, so it goes through tws::parse_number.
    instrument.multiplier = tws::parse_number(c.multiplier);
    // Sessions are joined with "; ", so sessions "A" and "B" give "A; B"; no sessions leaves
    // tradingHours unset.
    if (!details.trading_hours.empty())
        instrument.tradingHours = fmt::format("{}", fmt::join(details.trading_hours, "; "));
    return instrument;
}

}  // namespace ostrelin::ibkr
