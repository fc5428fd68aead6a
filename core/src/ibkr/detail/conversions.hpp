#pragma once
// The common trading records built from what the TWS API client delivers.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "order_request.hpp"
#include "records.hpp"
#include "tws/records.hpp"

namespace ostrelin::ibkr {

// Paper accounts are the codes beginning "DU".
Account account_from_ibkr(std::string_view code);
// TWS order status text to the common status; unknown texts pass unchanged.
std::string map_ibkr_status(std::string_view status);
// The status of an order TWS told only the status of: a status alone is no
// rejection (that comes with TWS's error code and reason), so "Inactive"
// stays TWS's word.
std::string status_alone_text(std::string_view status);
// The order id text follows order_id_text for this connection's client id.
Order order_from_ibkr(const tws::OpenOrder& order, const std::optional<tws::OrderStatus>& status,
                      int own_client_id);
// An order this client placed, as it was sent (its account resolved), under
// its order id text; no status.
Order order_from_request(const OrderRequest& sent, const std::string& order_id);
// The filled and remaining quantities and the average price of the status.
void take_fills(Order& order, const tws::OrderStatus& status);
Position position_from_ibkr(const tws::PositionRow& row);
// Metrics from account-summary values by tag; absent when no value was read.
std::optional<AccountMetrics> metrics_from_summary(const std::map<std::string, double>& values);
// "Stock", "Option", ... or Other("{code}").
std::string security_type_name(std::string_view sec_type);
SymbolMatch symbol_match_from_ibkr(const tws::ContractDescription& description);
Instrument instrument_from_ibkr(const tws::ContractDetails& details);

}  // namespace ostrelin::ibkr
