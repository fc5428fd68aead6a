// SHORT_LOCATE_DESTINATIONS, SHORT_LOCATE_ORDER and the four update types.
#include <string_view>
#include <utility>

#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/wire/settings.hpp"
#include "util/iso_time.hpp"

namespace ostrelin::dxtrade::decode {

namespace {

using Status = ShortLocateStatus;

Status status_from_order_state(std::string_view state) {
    // Maps the order-state text of a SHORT_LOCATE_ORDER; both LOCATE_OFFER_ACCEPTED and
    // LOCATE_FILLED count as Accepted.
    static constexpr std::pair<std::string_view, Status> kStates[] = {
        {"PRICE_INQUIRED", Status::Pending},
        {"LOCATE_OFFER_RECEIVED", Status::Quoted},
        {"LOCATE_OFFER_ACCEPTED", Status::Accepted},
        {"LOCATE_FILLED", Status::Accepted},
        {"REJECTED", Status::Failed},
        {"EXPIRED", Status::Expired},
    };
    for (const auto& [text, status] : kStates) {
        if (state == text) return status;
    }
    // A state not in the table, including an empty one, is read as Pending rather than failing the
    // body.
    return Status::Pending;
}

Status status_from_update(const std::optional<std::string>& wire) {
    // The update texts form a wider set, and several wire words map onto each status, such as
    // OFFER and AVAILABLE onto Quoted.
    static constexpr std::pair<std::string_view, Status> kStatuses[] = {
        {"PENDING", Status::Pending},
        {"SUBMITTED", Status::Pending},
        {"PROCESSING", Status::Pending},
        {"QUOTED", Status::Quoted},
        {"OFFER", Status::Quoted},
        {"AVAILABLE", Status::Quoted},
        {"ACCEPTED", Status::Accepted},
        {"FILLED", Status::Accepted},
        {"CONFIRMED", Status::Accepted},
        {"DECLINED", Status::Declined},
        {"REJECTED_BY_USER", Status::Declined},
        {"EXPIRED", Status::Expired},
        {"TIMEOUT", Status::Expired},
        {"FAILED", Status::Failed},
        {"REJECTED", Status::Failed},
        {"ERROR", Status::Failed},
    };
    // A missing status is Pending, the same as an unknown one.
    if (!wire) return Status::Pending;
    for (const auto& [text, status] : kStatuses) {
        if (*wire == text) return status;
    }
    return Status::Pending;
}

ShortLocateRequest request_from_order(ShortLocateOrderWire wire, const UtcClock& clock) {
    ShortLocateRequest request;
    request.id = std::to_string(wire.orderId);
    request.symbol = std::move(wire.symbol);
    request.destination = std::move(wire.provider);
    // A createdTime of zero or less is treated as absent, and the clock's current time is used
    // instead.
    request.created_at =
        wire.createdTime > 0 ? format_epoch_ms(wire.createdTime) : current_time_text(clock);
    // An offer is attached only when the server offered a positive quantity; otherwise offer stays
    // empty even if prices were sent.
    if (wire.offerQuantity > 0) {
        request.offer = ShortLocateOffer{
            .expires_at = wire.expiresIn > 0 ? format_epoch_ms(wire.expiresIn) : std::string(),
            .quantity = wire.offerQuantity,
            .price = wire.offerPrice,
            .total_cost = wire.totalPrice,
        };
    }
    request.requested_quantity = wire.requestedQuantity;
    request.status = status_from_order_state(wire.state);
    return request;
}

std::optional<ShortLocateOffer> offer_from_update(ShortLocateUpdateBody& wire,
                                                  std::int64_t requested_quantity) {
    // An update with none of available quantity, rate or per-share rate carries no offer.
    if (!wire.availableQuantity && !wire.rate && !wire.ratePerShare) return std::nullopt;
    ShortLocateOffer offer;
    // Each missing part is derived: quantity falls back to the requested quantity, price to
    // ratePerShare, then rate, then 0.0, and the total to quantity times price, so 200 shares at
    // 0.05 gives 10.0.
    offer.quantity = wire.availableQuantity.value_or(requested_quantity);
    offer.price = wire.ratePerShare ? *wire.ratePerShare : wire.rate.value_or(0.0);
    offer.total_cost = wire.totalCost.value_or(static_cast<double>(offer.quantity) * offer.price);
    // A textual expiresAt is kept as sent and wins over an epoch-millisecond expirationTime.
    if (wire.expiresAt) {
        offer.expires_at = std::move(*wire.expiresAt);
    } else if (wire.expirationTime) {
        offer.expires_at = format_epoch_ms(*wire.expirationTime);
    }
    return offer;
}

}  // namespace

Decoded short_locate_destinations(nlohmann::json& body, const Context&) {
    auto read = read_short_locate_destinations(body);
    if (!read) return not_read(std::move(read.error()));
    return dx_event::ShortLocateDestinations{std::move(*read)};
}

Decoded short_locate_orders(nlohmann::json& body, const Context& context) {
    auto read = read_short_locate_orders(body);
    if (!read) return not_read(std::move(read.error()));
    std::vector<ShortLocateRequest> requests;
    // Each wire order gives one request, in the order the server sent them.
    requests.reserve(read->size());
    for (ShortLocateOrderWire& wire : *read) {
        requests.push_back(request_from_order(std::move(wire), context.clock));
    }
    return dx_event::ShortLocateOrders{std::move(requests)};
}

// An update naming no request is not one we can follow: nothing to say.
Decoded short_locate_update(nlohmann::json& body, const Context& context) {
    auto read = read_short_locate_update(body);
    if (!read) return not_read(std::move(read.error()));
    ShortLocateUpdateBody& wire = *read;
    // The id field wins over requestId.
    std::optional<std::string> id = wire.id ? std::move(wire.id) : std::move(wire.requestId);
    // With neither id there is nothing to match the update to, so the result is no event and no
    // error.
    if (!id) return std::nullopt;
    ShortLocateRequest request;
    request.id = std::move(*id);
    request.symbol = std::move(wire.symbol).value_or("");
    request.destination = std::move(wire.destination).value_or("");
    // This is set before the offer is built, because the offer's quantity falls back to it; with
    // neither field present it is 0.
    request.requested_quantity =
        wire.requestedQuantity ? *wire.requestedQuantity : wire.quantity.value_or(0);
    request.offer = offer_from_update(wire, request.requested_quantity);
    // Here any createdTime that is present is formatted, and only an absent one falls back to the
    // clock.
    request.created_at =
        wire.createdTime ? format_epoch_ms(*wire.createdTime) : current_time_text(context.clock);
    request.status = status_from_update(wire.status);
    return dx_event::ShortLocateUpdate{std::move(request)};
}

}  // namespace ostrelin::dxtrade::decode
