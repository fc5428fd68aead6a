#include "ibkr/detail/conversions.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ostrelin::ibkr {

namespace {

std::string order_type_text(const std::string& type) {
    if (type == "MKT") return "MARKET";
    if (type == "LMT") return "LIMIT";
    if (type == "STP") return "STOP";
    if (type == "STP LMT") return "STOP_LIMIT";
    return type;
}

std::string tif_text(std::string_view tif) {
    if (tif == "GTC") return "GTC";
    if (tif == "IOC") return "IOC";
    if (tif == "GTD") return "GTD";
    return "DAY";
}

std::optional<double> find(const std::map<std::string, double>& values, const std::string& tag) {
    const auto it = values.find(tag);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Account account_from_ibkr(std::string_view code) {
    Account account;
    account.id = std::string(code);
    account.account_code = std::string(code);
    account.currency = "USD";
    account.paper_money = code.starts_with("DU");
    return account;
}

std::string map_ibkr_status(std::string_view status) {
    if (status == "ApiPending" || status == "PendingSubmit" || status == "PreSubmitted")
        return "PENDING";
    if (status == "Submitted") return "WORKING";
    if (status == "Filled") return "FILLED";
    if (status == "Cancelled" || status == "ApiCancelled") return "CANCELLED";
    if (status == "Inactive") return "REJECTED";
    return std::string(status);
}

Order order_from_ibkr(const tws::OpenOrder& open, const std::optional<tws::OrderStatus>& status) {
    Order order;
    const std::string id = std::to_string(open.order_id);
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
    if (status) {
        if (status->avg_fill_price > 0) order.averagePrice = status->avg_fill_price;
        order.filledQuantity = status->filled;
        order.remainingQuantity = status->remaining;
    }
    order.timeInForce = order.tif;
    return order;
}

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
    instrument.description = c.description.empty() ? details.long_name : c.description;
    instrument.type = security_type_name(c.sec_type);
    instrument.currency = c.currency;
    if (details.min_tick > 0) instrument.priceIncrement = details.min_tick;
    instrument.multiplier = parse_double(c.multiplier);
    if (!details.trading_hours.empty())
        instrument.tradingHours = fmt::format("{}", fmt::join(details.trading_hours, "; "));
    return instrument;
}

}  // namespace ostrelin::ibkr
