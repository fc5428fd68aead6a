#pragma once
// One order as the front end asks a broker to place it.

#include <optional>
#include <string>

namespace ostrelin {

struct OrderRequest {
    std::string symbol;
    std::string side;
    std::string order_type;
    double quantity = 0;
    std::optional<double> limit_price;
    std::optional<double> stop_price;
    std::string time_in_force;
    std::optional<std::string> position_effect;
    std::optional<std::string> instrument_id;

    bool operator==(const OrderRequest&) const = default;
};

}  // namespace ostrelin
