#pragma once
// The JSON bodies of order placement and position close.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ostrelin::dxtrade {

// An order as the payload writes it: the texts the server reads.
struct WireOrder {
    std::string symbol;
    std::string side;
    std::string order_type;
    double quantity = 0;
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    std::string time_in_force;
    std::optional<std::string> position_effect;
    std::optional<std::string> instrument_id;

    bool operator==(const WireOrder&) const = default;
};

// A signed 64-bit decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parse_instrument_id(std::string_view text);

// -|quantity| for side "SELL", else +|quantity|; a non-zero whole number as a
// JSON integer (saturating), anything else as a JSON float.
nlohmann::json signed_quantity(std::string_view side, double quantity);

// The order object as compact JSON with its keys in ascending order.
std::string order_payload(const WireOrder& order, std::string_view account_id,
                          std::string_view request_id,
                          const std::optional<std::string>& order_route);

// The position-close body; the account id is left out when absent.
std::string close_position_payload(const std::optional<std::string>& account_id,
                                   std::string_view position_code, std::string_view symbol,
                                   std::string_view request_id);

}  // namespace ostrelin::dxtrade
