#pragma once
// Messages a TWS gateway sends, laid out as the server version dictates; used
// by the tests, the demo session and scripts.

#include <string>
#include <string_view>
#include <vector>

#include "fakes/tws/gateway.hpp"

namespace ostrelin::fake {

// Java's text of DBL_MAX, which TWS sends for unset doubles.
inline constexpr const char* kUnsetDouble = "1.7976931348623157E308";

Fields split_payload(std::string_view payload);

Fields server_hello(int version, std::string connection_time = "20261215 09:30:00 US/Eastern");
Fields managed_accounts(const std::vector<std::string>& accounts);
Fields next_valid_id(int order_id);
Fields error_message(int id, int code, std::string text);

struct StockOrder {
    int order_id = 0;
    int con_id = 265598;
    std::string symbol = "AAPL";
    std::string action = "BUY";
    std::string quantity = "100";
    std::string order_type = "LMT";
    std::string limit_price = "150.25";  // "" or kUnsetDouble for none
    std::string tif = "DAY";
    std::string account = "DU1234567";
    std::string status = "Submitted";
    int client_id = 0;
    long long perm_id = 1234567890;
};

// A plain stock order as TWS sends it, deltaNeutralOrderType "None" included.
Fields open_order(int version, const StockOrder& order);
Fields open_order_end();
Fields order_status(const StockOrder& order, std::string status, std::string filled,
                    std::string remaining, std::string avg_fill_price);
Fields exec_details(int version, const StockOrder& order, std::string exec_id, std::string shares,
                    std::string price);
Fields commission_report(std::string exec_id, std::string commission);

// The rows of a positions request (positionMulti) and its end marker.
Fields position(int req_id, std::string account, int con_id, std::string symbol,
                std::string quantity, std::string avg_cost);
Fields position_end(int req_id);
Fields account_summary(int req_id, std::string account, std::string tag, std::string value,
                       std::string currency = "USD");
Fields account_summary_end(int req_id);
Fields pnl(int req_id, std::string daily, std::string unrealized, std::string realized);

struct SymbolSample {
    int con_id = 0;
    std::string symbol;
    std::string sec_type = "STK";
    std::string primary_exchange = "NASDAQ";
    std::string currency = "USD";
    std::vector<std::string> derivative_types;
    std::string description;
};
Fields symbol_samples(int req_id, const std::vector<SymbolSample>& samples);

struct StockDetails {
    std::string symbol = "AAPL";
    int con_id = 265598;
    std::string min_tick = "0.01";
    std::string long_name = "APPLE INC";
    std::string trading_hours = "20261215:0400-20261215:2000;20261216:0400-20261216:2000";
    std::string sec_type = "STK";
};
Fields contract_data(int version, int req_id, const StockDetails& details);
Fields contract_data_end(int req_id);

// Fields placeOrder carries at a server version, message id included.
std::size_t place_order_field_count(int version);

}  // namespace ostrelin::fake
