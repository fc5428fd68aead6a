/*
 * Declares the short-locate, user-settings and default-route wire shapes and the functions that
 * read them from a parsed JSON body. ShortLocateOrderWire holds plain values with defaults.
 * ShortLocateUpdateBody keeps every member optional, so a missing key stays distinct from a zero.
 * The destination, settings and route readers return just the inner value of their bodies.
 */
#pragma once
// Short-locate, USER_SETTINGS and default-route bodies.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_update.hpp"
#include "json/read_result.hpp"

namespace ostrelin::dxtrade {

// One SHORT_LOCATE_ORDER element; strict, absent keys take these defaults.
struct ShortLocateOrderWire {
    // orderId is the only key the reader requires; the zeros and empty strings below are what
    // absent keys leave, so a zero price cannot be told from a missing one.
    std::int64_t orderId = 0;
    std::string accountId;
    std::string accountCode;
    std::int64_t createdTime = 0;
    std::string state;
    std::string symbol;
    std::int64_t requestedQuantity = 0;
    std::int64_t offerQuantity = 0;
    std::int64_t filledQuantity = 0;
    double offerPrice = 0.0;
    double fillPrice = 0.0;
    double totalPrice = 0.0;
    std::string provider;
    std::int64_t expiresIn = 0;
    // Optional, unlike the other members: an absent reason stays nullopt rather than an empty
    // string.
    std::optional<std::string> rejectReason;

    bool operator==(const ShortLocateOrderWire&) const = default;
};

// The body of SHORT_LOCATE_UPDATE / _QUOTE / _STATUS / _REQUEST.
struct ShortLocateUpdateBody {
    std::optional<std::string> id;
    std::optional<std::string> requestId;
    std::optional<std::string> symbol;
    std::optional<std::int64_t> requestedQuantity;
    std::optional<std::int64_t> quantity;
    std::optional<std::string> destination;
    std::optional<std::string> status;
    std::optional<std::int64_t> availableQuantity;
    std::optional<double> rate;
    std::optional<double> ratePerShare;
    std::optional<double> totalCost;
    std::optional<std::string> expiresAt;
    std::optional<std::int64_t> expirationTime;
    std::optional<std::int64_t> createdTime;
    std::optional<std::string> message;

    bool operator==(const ShortLocateUpdateBody&) const = default;
};

// The orders body is a JSON array, one wire per element; the update body is a single object.
json::ReadResult<std::vector<ShortLocateOrderWire>> read_short_locate_orders(nlohmann::json body);
json::ReadResult<ShortLocateUpdateBody> read_short_locate_update(nlohmann::json body);

// SHORT_LOCATE_DESTINATIONS: the `destinationCodes` list.
json::ReadResult<std::vector<std::string>> read_short_locate_destinations(nlohmann::json body);

// USER_SETTINGS: the required `settings` text map.
json::ReadResult<std::unordered_map<std::string, std::string>> read_user_settings(
    nlohmann::json body);

// ZOZE_DEFAULT_BROKERAGE_ROUTING: the required `defaultRoutes` map.
json::ReadResult<update::RouteMap> read_default_routes(nlohmann::json body);

}  // namespace ostrelin::dxtrade
