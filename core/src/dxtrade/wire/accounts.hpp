#pragma once
// ACCOUNTS, ACCOUNT_SWITCHED, ACCOUNT_METRICS and POSITIONS bodies.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read_result.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

// An account as the server sends it; `id` is kept as received.
struct DxTradeAccount {
    nlohmann::json id;
    std::optional<std::string> accountCode;
    std::optional<bool> paperMoney;
    std::optional<std::string> cashType;
    std::optional<std::vector<std::string>> tradeAssetTypes;
    std::optional<std::string> currency;

    static json::ReadResult<DxTradeAccount> from_value(nlohmann::json value);

    bool operator==(const DxTradeAccount&) const = default;
};

struct AccountsBody {
    std::optional<DxTradeAccount> currentAccount;
    std::vector<DxTradeAccount> availableAccounts;

    bool operator==(const AccountsBody&) const = default;
};

struct AccountMetricsBody {
    std::optional<AccountMetrics> allMetrics;

    bool operator==(const AccountMetricsBody&) const = default;
};

json::ReadResult<AccountsBody> read_accounts_body(nlohmann::json body);

// The body's `accountId` when the body is an object and it is a string, else "".
std::string read_account_switched_id(const nlohmann::json& body);

json::ReadResult<AccountMetricsBody> read_account_metrics_body(nlohmann::json body);

// The value of `allMetrics`: null gives absent.
json::ReadResult<std::optional<AccountMetrics>> read_account_metrics(nlohmann::json value);

// The value of `positionKey`: null gives absent.
json::ReadResult<std::optional<PositionKey>> read_position_key(nlohmann::json value);

// The POSITIONS body: a JSON array of positions.
json::ReadResult<std::vector<Position>> read_positions(nlohmann::json body);
// One element of a POSITIONS body, taken over.
json::ReadResult<Position> read_position(nlohmann::json& element);

}  // namespace ostrelin::dxtrade
