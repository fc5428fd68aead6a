#pragma once
// Short names of decoded events, so tests compare lists of kinds.

#include <array>
#include <string>
#include <vector>

#include "dxtrade/stream/events.hpp"

namespace ostrelin::dxtrade::testing {

// The alternative's name; Unhandled also names its type ("Unhandled:X").
inline std::string kind_of(const DxWsEvent& event) {
    static constexpr std::array<const char*, std::variant_size_v<DxWsEvent>> kNames{
        "Accounts",
        "AccountSwitched",
        "AccountMetrics",
        "Orders",
        "Positions",
        "Instruments",
        "Quotes",
        "Trades",
        "Summaries",
        "ShortLocateDestinations",
        "ShortLocateUpdate",
        "ShortLocateOrders",
        "DefaultRoutes",
        "UserSettings",
        "Ladder",
        "TimeAndSale",
        "OrderRejections",
        "Unhandled"};
    std::string name = kNames[event.index()];
    if (const auto* unhandled = std::get_if<dx_event::Unhandled>(&event)) {
        name += ":" + unhandled->type;
    }
    return name;
}

inline std::vector<std::string> kinds_of(const std::vector<DxWsEvent>& events) {
    std::vector<std::string> kinds;
    for (const auto& event : events) kinds.push_back(kind_of(event));
    return kinds;
}

}  // namespace ostrelin::dxtrade::testing
