/*
 * Plain value types for what a broker connection reports. The JSON-read ones are orders with their
 * legs, positions, instruments, account metrics and accounts; alongside them are quotes, depth
 * levels, trade prints, rejections, short-locate requests and symbol matches. Each type compares
 * field by field through a defaulted operator==, so two records are equal only when every optional
 * agrees on both presence and value. JSON values that no module reads are carried as RawJson text.
 * Free functions at the end pick the key an order or position goes by from whichever of its fields
 * are set.
 */
#pragma once
// The common trading records. Field names of the JSON-read records are the
// DXtrade keys, in the server's order; every such field is optional.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raw_json.hpp"

namespace ostrelin {

// One leg of an order, held in Order::legs.
struct OrderLeg {
    std::optional<std::string> instrument;
    std::optional<std::string> positionEffect;
    std::optional<double> price;
    std::optional<double> legRatio;
    std::optional<double> quantity;
    std::optional<double> filledQuantity;
    std::optional<double> remainingQuantity;
    std::optional<double> averagePrice;

    bool operator==(const OrderLeg&) const = default;
};

// The state holds orders as shared immutable copies (SharedOrder), so a change, such as a reject
// reason, is made on a new copy.
struct Order {
    std::optional<std::string> account;
    std::optional<std::string> orderId;
    std::optional<std::string> orderCode;
    std::optional<std::int64_t> version;
    std::optional<std::string> clientOrderId;
    std::optional<std::string> actionCode;
    std::optional<std::int64_t> legCount;
    std::optional<std::string> type;
    std::optional<std::string> instrument;
    std::optional<std::string> status;
    std::optional<bool> finalStatus;
    std::optional<std::string> side;
    std::optional<std::string> tif;
    std::optional<std::vector<OrderLeg>> legs;
    std::optional<std::string> issueTime;
    std::optional<std::string> transactionTime;
    // order_key prefers this over orderId whenever it is present, even when it is empty.
    std::optional<std::string> orderChainId;
    std::optional<double> quantity;
    std::optional<double> limitPrice;
    std::optional<double> averagePrice;
    std::optional<double> filledQuantity;
    std::optional<double> remainingQuantity;
    // Set by the state when an OrderRejection matches this order, either by code or by instrument
    // together with status REJECTED.
    std::optional<std::string> rejectReason;
    std::optional<std::string> timeInForce;
    // Kept as unread compact JSON text, and compared by that text.
    std::optional<RawJson> instruments;
    std::optional<std::int64_t> createdTime;
    std::optional<std::int64_t> modifiedTime;
    std::optional<std::int64_t> lastFillTime;

    bool operator==(const Order&) const = default;
};

// positionCode is the fallback of both position_symbol and position_close_code. instrumentId is
// what the state matches against Instrument::id to fill in Position::symbol.
struct PositionKey {
    std::optional<std::string> instrumentId;
    std::optional<std::string> positionCode;

    bool operator==(const PositionKey&) const = default;
};

struct Position {
    // First choice of position_close_code.
    std::optional<std::string> uid;
    std::optional<std::string> accountId;
    std::optional<PositionKey> positionKey;
    std::optional<double> quantity;
    std::optional<double> cost;
    std::optional<double> costBasis;
    std::optional<double> openCost;
    std::optional<double> marginRate;
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> modifiedTime;
    std::optional<std::string> userLogin;
    std::optional<RawJson> takeProfit;
    std::optional<RawJson> stopLoss;
    // When a list arrives with this unset, the state fills it from the instrument whose id equals
    // positionKey->instrumentId. An instrument not yet known leaves it empty.
    std::optional<std::string> symbol;

    bool operator==(const Position&) const = default;
};

// The state keeps one instrument per symbol value. A newer one with an equal symbol replaces the
// stored one, and two absent symbols count as equal.
struct Instrument {
    std::optional<std::string> id;
    std::optional<std::string> symbol;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::optional<std::string> subtype;
    std::optional<std::string> currency;
    std::optional<std::int32_t> currencyPrecision;
    std::optional<std::int32_t> precision;
    std::optional<double> pipsSize;
    std::optional<double> quantityIncrement;
    std::optional<std::int32_t> quantityPrecision;
    std::optional<double> priceIncrement;
    std::optional<double> lotSize;
    std::optional<double> multiplier;
    std::optional<bool> open;
    std::optional<std::string> tradingHours;
    std::optional<std::map<std::string, std::string>> additionalFields;

    bool operator==(const Instrument&) const = default;
};

// The state caches the latest metrics for each account id and shows those of the current account.
struct AccountMetrics {
    std::optional<double> availableFunds;
    std::optional<double> openPl;
    std::optional<double> equity;
    std::optional<double> initialMargin;
    std::optional<double> maintenanceMargin;
    std::optional<double> netLiquidation;
    std::optional<double> cashWithoutLoan;
    std::optional<double> stockBuyingPower;
    std::optional<double> settledFunds;
    std::optional<double> dayClosedPl;
    std::optional<double> dayNetPl;
    std::optional<double> dayOpenPl;

    bool operator==(const AccountMetrics&) const = default;
};

struct Account {
    // Not optional. The state compares it with the account ids of updates and uses it to look up
    // cached metrics.
    std::string id;
    std::optional<std::string> account_code;
    std::optional<std::string> cash_type;
    std::optional<std::vector<std::string>> trade_asset_types;
    std::optional<std::string> currency;
    std::optional<bool> paper_money;

    bool operator==(const Account&) const = default;
};

// Quotes can arrive partial: the state merges each field that is set into the stored quote, so a
// field absent from an update keeps its old value.
struct Quote {
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> last;
    std::optional<std::int64_t> time;
    std::optional<std::int64_t> volume;
    // Key of State::quotes, where an empty symbol is a key like any other.
    std::string symbol;

    bool operator==(const Quote&) const = default;
};

struct MarketMakerSize {
    std::string exchange_code;
    std::int64_t size = 0;

    bool operator==(const MarketMakerSize&) const = default;
};

struct DepthLevel {
    double price = 0.0;
    std::int64_t size = 0;
    std::vector<MarketMakerSize> market_makers;

    bool operator==(const DepthLevel&) const = default;
};

struct TradePrint {
    std::string symbol;
    std::string exchange_code;
    std::int64_t time = 0;
    double price = 0.0;
    double size = 0.0;

    bool operator==(const TradePrint&) const = default;
};

struct RejectedOrder {
    std::string code;
    std::string symbol;
    std::string reason;

    bool operator==(const RejectedOrder&) const = default;
};

// A request that sets no status starts as Pending.
enum class ShortLocateStatus { Pending, Quoted, Accepted, Declined, Expired, Failed };

std::string_view to_string(ShortLocateStatus status);

struct ShortLocateOffer {
    std::string expires_at;
    std::int64_t quantity = 0;
    double price = 0.0;
    double total_cost = 0.0;

    bool operator==(const ShortLocateOffer&) const = default;
};

struct ShortLocateRequest {
    // The state replaces a stored request that has the same id, and otherwise appends it.
    std::string id;
    std::string symbol;
    std::string destination;
    std::string created_at;
    std::optional<ShortLocateOffer> offer;
    std::int64_t requested_quantity = 0;
    ShortLocateStatus status = ShortLocateStatus::Pending;

    bool operator==(const ShortLocateRequest&) const = default;
};

struct SymbolMatch {
    std::optional<std::string> id;
    std::optional<std::string> symbol;
    std::optional<std::string> description;
    std::optional<std::string> instrument_type;
    std::optional<std::string> exchange;
    std::optional<double> tick_size;

    bool operator==(const SymbolMatch&) const = default;
};

// The key an order is known by, and cancelled by: orderChainId when present
// (even empty), else orderId.
const std::optional<std::string>& order_key(const Order& order);

// The symbol a position is shown and selected by: its symbol, else its
// position code.
const std::optional<std::string>& position_symbol(const Position& position);

// The code a position is closed by: its uid, else its position code, else empty.
std::string position_close_code(const Position& position);

}  // namespace ostrelin
