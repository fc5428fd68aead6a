#pragma once
// The common trading records built from what the TWS API client delivers.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"
#include "tws/records.hpp"

namespace ostrelin::ibkr {

// Paper accounts are the codes beginning "DU".
Account account_from_ibkr(std::string_view code);
// TWS order status text to the common status; unknown texts pass unchanged.
std::string map_ibkr_status(std::string_view status);
Order order_from_ibkr(const tws::OpenOrder& order, const std::optional<tws::OrderStatus>& status);
Position position_from_ibkr(const tws::PositionRow& row);
// Metrics from account-summary values by tag; absent when no value was read.
std::optional<AccountMetrics> metrics_from_summary(const std::map<std::string, double>& values);
// The whole text as a 64-bit float; empty text or trailing junk gives nothing.
std::optional<double> parse_double(std::string_view text);
// "Stock", "Option", ... or Other("{code}").
std::string security_type_name(std::string_view sec_type);
SymbolMatch symbol_match_from_ibkr(const tws::ContractDescription& description);
Instrument instrument_from_ibkr(const tws::ContractDetails& details);

}  // namespace ostrelin::ibkr
