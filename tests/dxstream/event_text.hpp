#pragma once
// A text of a decoded event that tells apart everything the two body readers
// could differ in: floats by their bits (so -0.0 is not 0.0), JSON values by
// their text (1 and 1.0 differ), absent from empty.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dxtrade/stream/events.hpp"
#include "event_kind.hpp"

namespace ostrelin::dxtrade::testing {

namespace event_text_detail {

inline void put(std::string& out, const std::string& text) {
    out += fmt::format("{}\"{}\"", text.size(), text);
}
inline void put(std::string& out, double value) {
    out += fmt::format("f{:x}", std::bit_cast<std::uint64_t>(value));
}
inline void put(std::string& out, std::int64_t value) { out += fmt::format("i{}", value); }
inline void put(std::string& out, bool value) { out += value ? "true" : "false"; }

// Compact text tells the kinds apart: 1 and 1.0 are written as such.
inline void put(std::string& out, const RawJson& value) {
    out += fmt::format("<{}>", value.text());
}

// Declared ahead so that the list and optional forms below find them.
inline void put(std::string& out, const OrderLeg& leg);
inline void put(std::string& out, const PositionKey& key);
inline void put(std::string& out, const Order& order);
inline void put(std::string& out, const Position& position);
inline void put(std::string& out, const Quote& quote);
template <class T>
void put(std::string& out, const std::vector<T>& items);

template <class T>
void put(std::string& out, const std::optional<T>& value) {
    if (!value) {
        out += "None";
        return;
    }
    out += "Some(";
    put(out, *value);
    out += ')';
}

template <class T>
void put(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (const auto& item : items) {
        put(out, item);
        out += ';';
    }
    out += ']';
}

template <class... Fields>
void put_all(std::string& out, const Fields&... fields) {
    ((put(out, fields), out += ','), ...);
}

inline void put(std::string& out, const OrderLeg& l) {
    put_all(out, l.instrument, l.positionEffect, l.price, l.legRatio, l.quantity, l.filledQuantity,
            l.remainingQuantity, l.averagePrice);
}

inline void put(std::string& out, const PositionKey& k) {
    put_all(out, k.instrumentId, k.positionCode);
}

inline void put(std::string& out, const Order& o) {
    put_all(out, o.account, o.orderId, o.orderCode, o.version, o.clientOrderId, o.actionCode,
            o.legCount, o.type, o.instrument, o.status, o.finalStatus, o.side, o.tif, o.legs,
            o.issueTime, o.transactionTime, o.orderChainId, o.quantity, o.limitPrice,
            o.averagePrice, o.filledQuantity, o.remainingQuantity, o.rejectReason, o.timeInForce,
            o.instruments, o.createdTime, o.modifiedTime, o.lastFillTime);
}

inline void put(std::string& out, const Position& p) {
    put_all(out, p.uid, p.accountId, p.positionKey, p.quantity, p.cost, p.costBasis, p.openCost,
            p.marginRate, p.time, p.modifiedTime, p.userLogin, p.takeProfit, p.stopLoss, p.symbol);
}

inline void put(std::string& out, const Quote& q) {
    put_all(out, q.bid, q.ask, q.last, q.time, q.volume, q.symbol);
}

}  // namespace event_text_detail

// The kinds the fast path yields in full; any other kind by its name.
inline std::string event_text(const DxWsEvent& event) {
    using namespace event_text_detail;
    std::string out = kind_of(event) + ":";
    if (const auto* e = std::get_if<dx_event::Quotes>(&event)) put(out, e->quotes);
    if (const auto* e = std::get_if<dx_event::Trades>(&event)) put(out, e->quotes);
    if (const auto* e = std::get_if<dx_event::Orders>(&event))
        put_all(out, e->account_id, e->orders);
    if (const auto* e = std::get_if<dx_event::Positions>(&event))
        put_all(out, e->account_id, e->positions);
    return out;
}

}  // namespace ostrelin::dxtrade::testing
