/*
 * Helpers over the trading records: a short-locate status's display name, and the key each order
 * or position is known, shown and closed by.
 */
#include "records.hpp"

namespace ostrelin {

std::string_view to_string(ShortLocateStatus status) {
    switch (status) {
        case ShortLocateStatus::Pending: return "Pending";
        case ShortLocateStatus::Quoted: return "Quoted";
        case ShortLocateStatus::Accepted: return "Accepted";
        case ShortLocateStatus::Declined: return "Declined";
        case ShortLocateStatus::Expired: return "Expired";
        case ShortLocateStatus::Failed: return "Failed";
    }
    // Reached only for a value outside the enumerators, which then reads as Pending.
    return "Pending";
}

const std::optional<std::string>& order_key(const Order& order) {
    // Returns a reference into the order, so it is valid only as long as the order is.
    return order.orderChainId ? order.orderChainId : order.orderId;
}

const std::optional<std::string>& position_symbol(const Position& position) {
    // A static empty optional gives the function something to refer to when neither field is set.
    static const std::optional<std::string> absent;
    if (position.symbol) return position.symbol;
    if (position.positionKey) return position.positionKey->positionCode;
    return absent;
}

std::string position_close_code(const Position& position) {
    if (position.uid) return *position.uid;
    if (position.positionKey && position.positionKey->positionCode) {
        return *position.positionKey->positionCode;
    }
    return {};
}

}  // namespace ostrelin
