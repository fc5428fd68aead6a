#pragma once
// One order as the front end asks a broker to place it. Its kinds are types;
// text exists only where a broker writes its wire format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrelin {

enum class OrderSide : std::uint8_t { Buy, Sell };
enum class OrderType : std::uint8_t { Limit, Market };
enum class TimeInForce : std::uint8_t { Day, Gtc };

// "BUY"/"SELL", "LIMIT"/"MARKET", "DAY"/"GTC": the texts sent and shown.
std::string_view to_text(OrderSide side);
std::string_view to_text(OrderType type);
std::string_view to_text(TimeInForce tif);

struct OrderRequest {
    // The account the order is for: the one the screen shows as current.
    std::string account_id;
    std::string symbol;
    OrderSide side = OrderSide::Buy;
    OrderType type = OrderType::Limit;
    double quantity = 0;
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    TimeInForce time_in_force = TimeInForce::Day;
    std::optional<std::string> position_effect;
    std::optional<std::string> instrument_id;
    // The DXtrade order route (DXBRO_ROUTING) of the account named; IBKR ignores it.
    std::optional<std::string> route;

    bool operator==(const OrderRequest&) const = default;
};

}  // namespace ostrelin
