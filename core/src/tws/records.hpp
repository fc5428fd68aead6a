#pragma once
// The TWS API records this client sends and receives, with the fields the
// messages carry at server versions 176..187.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tws/notice_codes.hpp"

namespace ostrelin::tws {

struct Contract {
    int con_id = 0;
    std::string symbol;
    std::string sec_type;
    std::string last_trade_date_or_contract_month;
    std::string last_trade_date;
    std::optional<double> strike;
    std::string right;
    std::string multiplier;
    std::string exchange;
    std::string primary_exchange;
    std::string currency;
    std::string local_symbol;
    std::string trading_class;
    bool include_expired = false;
    std::string sec_id_type;
    std::string sec_id;
    std::string issuer_id;
    std::string description;

    // A US stock routed through SMART.
    static Contract stock(std::string symbol) {
        Contract c;
        c.symbol = std::move(symbol);
        c.sec_type = "STK";
        c.exchange = "SMART";
        c.currency = "USD";
        return c;
    }

    bool operator==(const Contract&) const = default;
};

// A stock order as place_order sends it; every other order field goes out with
// the protocol's default.
struct StockOrder {
    std::string action;  // "BUY", "SELL", "SSHORT"
    double total_quantity = 0;
    std::string order_type;  // "LMT", "MKT"
    std::optional<double> limit_price;
    std::string tif;      // "DAY", "GTC", "IOC"
    std::string account;  // empty: the login's default account
};

struct OrderStatus {
    int order_id = 0;
    std::string status;
    double filled = 0;
    double remaining = 0;
    double avg_fill_price = 0;
    long long perm_id = 0;
    int parent_id = 0;
    double last_fill_price = 0;
    int client_id = 0;
    std::string why_held;
    std::optional<double> mkt_cap_price;

    bool operator==(const OrderStatus&) const = default;
};

// The head of an openOrder message and its order state's status.
struct OpenOrder {
    int order_id = 0;
    Contract contract;
    std::string action;
    std::optional<double> total_quantity;
    std::string order_type;
    std::optional<double> limit_price;
    std::optional<double> aux_price;
    std::string tif;
    std::string oca_group;
    std::string account;
    std::string open_close;
    int origin = 0;
    std::string order_ref;
    int client_id = 0;
    long long perm_id = 0;
    bool outside_rth = false;
    bool hidden = false;
    std::string good_after_time;
    std::string good_till_date;
    int parent_id = 0;
    bool what_if = false;
    std::string status;        // the order state's status
    std::string warning_text;  // the order state's warning

    bool operator==(const OpenOrder&) const = default;
};

struct Execution {
    int req_id = 0;
    int order_id = 0;
    Contract contract;
    std::string exec_id;
    std::string time;
    std::string account;
    std::string exchange;
    std::string side;
    std::optional<double> shares;
    double price = 0;
    long long perm_id = 0;
    int client_id = 0;
    int liquidation = 0;
    std::optional<double> cum_qty;
    double avg_price = 0;
    std::string order_ref;
    std::string ev_rule;
    std::optional<double> ev_multiplier;
    std::string model_code;
    std::optional<int> last_liquidity;
    bool pending_price_revision = false;

    bool operator==(const Execution&) const = default;
};

struct CommissionReport {
    std::string exec_id;
    std::optional<double> commission;
    std::string currency;
    std::optional<double> realized_pnl;
    std::optional<double> yield;
    std::optional<int> yield_redemption_date;

    bool operator==(const CommissionReport&) const = default;
};

// An error message of TWS: a refusal of a request, an order rejection or a
// notice of the connection (id -1).
struct Notice {
    int id = -1;
    int code = 0;
    std::string message;
    std::string advanced_order_reject_json;

    NoticeMeaning meaning() const { return notice_meaning(code); }

    bool operator==(const Notice&) const = default;
};

struct PositionRow {
    int req_id = 0;
    std::string account;
    Contract contract;
    double position = 0;
    double avg_cost = 0;

    bool operator==(const PositionRow&) const = default;
};

struct AccountSummaryRow {
    int req_id = 0;
    std::string account;
    std::string tag;
    std::string value;
    std::string currency;

    bool operator==(const AccountSummaryRow&) const = default;
};

// Absent figures are not sent by this server version or not yet known
// (DBL_MAX); any other value is TWS's, NaN included.
struct Pnl {
    int req_id = 0;
    std::optional<double> daily;
    std::optional<double> unrealized;
    std::optional<double> realized;

    bool operator==(const Pnl&) const = default;
};

struct ContractDescription {
    Contract
        contract;  // con_id, symbol, sec_type, primary_exchange, currency, description, issuer_id
    std::vector<std::string> derivative_sec_types;

    bool operator==(const ContractDescription&) const = default;
};

struct ContractDetails {
    Contract contract;
    std::string market_name;
    double min_tick = 0;
    std::string order_types;
    std::string valid_exchanges;
    int price_magnifier = 0;
    int under_con_id = 0;
    std::string long_name;
    std::string contract_month;
    std::string industry;
    std::string category;
    std::string subcategory;
    std::string time_zone_id;
    std::vector<std::string> trading_hours;  // one entry per session day
    std::vector<std::string> liquid_hours;
    std::string ev_rule;
    std::optional<double> ev_multiplier;
    std::vector<std::pair<std::string, std::string>> sec_id_list;
    int agg_group = 0;
    std::string under_symbol;
    std::string under_sec_type;
    std::string market_rule_ids;
    std::string real_expiration_date;
    std::string stock_type;
    std::optional<double> min_size;
    std::optional<double> size_increment;
    std::optional<double> suggested_size_increment;
    std::vector<std::pair<std::string, std::string>> ineligibility_reasons;

    bool operator==(const ContractDetails&) const = default;
};

}  // namespace ostrelin::tws
